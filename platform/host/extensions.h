// The stand-in's extensions loaded by name, and what tests and zor use to
// drive its storage and sign-in authority.
#pragma once
#include <cstdint>
#include <string>

#include "host/host_extensions.h"

namespace standin::ext {

// The extension of that UTF-16 name, or null when the stand-in has none.
host_extension* load(const uint16_t* name, int32_t units, host_status_service* svc);

// The folder the storage and the authority keep their state in:
// $ZOR_ADLS_ROOT, else $HOME/.zor/adls. Storage: <root>/<account.dnssuffix>/
// <file system>/<path>; authority: <root>/authority/.
std::string adls_root();
// The local folder of one file system (made by the first upload into it).
std::string filesystem_folder(const std::string& endpoint, const std::string& file_system);

// Authority: a pending device code becomes confirmed (or refused); false
// when no such code waits.
bool confirm_device_code(const std::string& code, bool refuse = false);
// Every issued access token expires now; every refresh token is revoked.
void expire_access_tokens();
void revoke_refresh_tokens();
// The device codes waiting now (for tests).
std::string pending_device_code();

// Authority internals the storage client uses.
bool access_token_valid(const std::string& token);
// Refreshes: 0 and new tokens, or QX_AUTH_FAILED.
int32_t refresh_tokens(const std::string& refresh, std::string* access, std::string* new_refresh);

host_extension* new_qxazure();
host_extension* new_qxioe();
host_extension* new_qxezip();
host_extension* new_qxejson();
host_extension* new_qxfauth();
host_extension* new_qxsecure();
host_extension* new_qxstring();
// qxstring strings not yet released (for leak checks).
int64_t strings_live();

}  // namespace standin::ext
