// Storage folder path and URL prefix of the Azure Synapse loader's files,
// named through host/adls_names.h like the storage client names them.
#pragma once
#include <string>

#include "engine/bulk/azure_options.h"
#include "host/status_codes.h"

// BL_FOLDER ending in "/", or "/" alone.
std::string azsyn_folder_path(const azure_opts& o);

inline constexpr int AZ_URL_FOLDER_ONLY = 1;
// The URL prefix (https://account.dnssuffix/filesystem/folder/) or, with
// AZ_URL_FOLDER_ONLY, the folder path; 0, AZ_NO_ACCOUNT, AZ_NO_DNSSUFFIX or
// AZ_NO_FILESYSTEM.
status_t azsyn_file_url(const azure_opts& o, int flags, std::string* out);

// The remote path of a file under the folder: "/folder/name" (never a
// leading "//"), as the storage client takes it.
std::string azsyn_remote_path(const azure_opts& o, const std::string& name);

// Data file i's name: base + "-NN" when there are several + ".dat" (+ ".gz").
std::string azsyn_data_file_name(const std::string& base, int index, int count, bool compress);
