// The per-user token cache of the storage sign-in: a JSON object of five
// string members, kept protected for the user in an owner-only file.
#pragma once
#include <string>

#include "host/host_extensions.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"

struct oauth_cache {
    std::string refresh_token, device_code, message, oauth, resource;
    ~oauth_cache();  // the tokens are wiped
};

inline constexpr size_t OAUTH_CACHE_DIR_MAX = 1024;

// The cache file: the folder (at most OAUTH_CACHE_DIR_MAX bytes, else
// AZ_SETTING_TOO_LONG) or $HOME, then "/.zoradls_" + $USER + ".json".
// Without a folder, a HOME that is unset or not absolute is refused
// (X_ENOTSET): the path never becomes relative.
status_t oauth_cache_path(const char* folder, std::string* path);

// Reads the cache: a missing file gives empty members and 0. A text that
// is neither protected nor JSON fails with the parser's status, after the
// "Fatal error" line naming the path went to the messages.
status_t oauth_cache_read(host_toolkit* tk, const std::string& path, host_message_object* messages, oauth_cache* out);

// Rewrites the cache in protected form. The file is created owner-only
// before anything is written; a failed open or write is the status.
status_t oauth_cache_write(host_toolkit* tk, const std::string& path, host_message_object* messages,
                           const oauth_cache& cache);

// The JSON text of the cache (the escapes the JSON standard requires).
std::string oauth_cache_json(const oauth_cache& cache);

// A line for the user through the message object (level 4).
void oauth_say(host_message_object* messages, const std::string& line);
