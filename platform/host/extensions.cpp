// Loading of the stand-in's extensions by name.
#include "platform/host/extensions.h"

#include <cstdlib>
#include <string>

#include "platform/host/utf16_text.h"

namespace standin::ext {

host_extension* load(const uint16_t* name, int32_t units, host_status_service* /*svc*/) {
    if (!name || units <= 0) return nullptr;
    const std::string n = detail::utf8_of(name, static_cast<size_t>(units));
    if (n == "qxazure") return new_qxazure();
    if (n == "qxioe") return new_qxioe();
    if (n == "qxezip") return new_qxezip();
    if (n == "qxejson") return new_qxejson();
    if (n == "qxfauth") return new_qxfauth();
    if (n == "qxsecure") return new_qxsecure();
    if (n == "qxstring") return new_qxstring();
    return nullptr;
}

std::string adls_root() {
    if (const char* r = std::getenv("ZOR_ADLS_ROOT"); r && *r) return r;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.zor/adls";
}

std::string filesystem_folder(const std::string& endpoint, const std::string& file_system) {
    return adls_root() + "/" + endpoint + "/" + file_system;
}

}  // namespace standin::ext
