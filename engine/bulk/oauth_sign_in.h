// The device-code sign-in of the storage connection: the token cache
// decides whether a waiting device code is submitted, a new one requested,
// the cached access token used or refreshed; the client of the file system
// is created from the resulting tokens.
#pragma once
#include <string>

#include "host/host_extensions.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"

inline constexpr size_t OAUTH_TENANT_MAX = 64;

// The callback context: lives as long as the client (the client calls the
// refresh callback on later storage calls).
struct oauth_token_state {
    host_toolkit* tk = nullptr;
    std::string refresh_token;
    std::string cache_path;
    host_message_object* messages = nullptr;
    std::string access_token;  // the texts the connection record points to
    ~oauth_token_state();
};

struct oauth_sign_in_args {
    qxazure* azure = nullptr;
    host_toolkit* tk = nullptr;
    adls_connection* connection = nullptr;  // account, DNS suffix, file system and messages filled
    const std::u16string* client_id = nullptr;  // or null
    const std::u16string* scope = nullptr;      // or null: the storage service's default scope
    const char* tenant = nullptr;               // AZURETENANTID, or null
    const char* cache_folder = nullptr;         // AZUREAUTHCACHELOC, or null
};

// 0 and the client; QX_SIGNIN_PENDING with the instructions in the
// messages; QX_NO_TENANT (the cache untouched); AZ_SETTING_TOO_LONG for a
// tenant or cache folder longer than its area; or a failure.
status_t oauth_sign_in(const oauth_sign_in_args& args, oauth_token_state* state, adls_client** client);

int32_t oauth_on_token_refreshed(void* state, const oauth_token_result* result);
int32_t oauth_on_device_code(void* state, int64_t, int64_t, const char* device_code, const char* message);
