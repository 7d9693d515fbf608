// The sign-in authority stand-in: device codes, their confirmation by a
// person (zor signin CODE) or a test, tokens with an expiry, refreshes and
// their failures. Its state is files under <root>/authority, so that a
// second process (zor) can confirm a code that a load is waiting on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/host/extensions.h"
#include "platform/host/private_files.h"

namespace fs = std::filesystem;

namespace standin::ext {
namespace {

// Codes and tokens are the user's secrets: folders and files owner-only.
fs::path authority_dir(const char* sub) {
    fs::path p = fs::path(adls_root()) / "authority" / sub;
    detail::make_private_dirs(p.string());
    return p;
}

std::string random_word(size_t n) {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(alphabet[rd() % (sizeof alphabet - 1)]);
    return out;
}

std::string read_word(const fs::path& p) {
    std::ifstream in(p);
    std::string w;
    in >> w;
    return w;
}

void write_word(const fs::path& p, const std::string& w) { detail::write_private(p.string(), w + "\n"); }

int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t token_lifetime() {
    const char* s = std::getenv("ZOR_ADLS_TOKEN_SECONDS");
    return s && *s ? std::atoll(s) : 3600;
}

// A token is a name of the token folders only when it has no separator.
bool plain_name(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

// Issues a device code: the file codes/<code> holds "pending".
std::string issue_device_code() {
    const std::string code = "ZOR-" + random_word(4) + "-" + random_word(4);
    write_word(authority_dir("codes") / code, "pending");
    return code;
}

void issue_tokens(std::string* access, std::string* refresh) {
    *access = "AT-" + random_word(24);
    *refresh = "RT-" + random_word(24);
    write_word(authority_dir("access") / *access, std::to_string(now_seconds() + token_lifetime()));
    write_word(authority_dir("refresh") / *refresh, "valid");
}

// 0 and tokens, QX_SIGNIN_PENDING, or QX_DEVICE_CODE_REFUSED (refused,
// unknown or already used).
int32_t redeem_device_code(const std::string& code, std::string* access, std::string* refresh) {
    if (!plain_name(code)) return QX_DEVICE_CODE_REFUSED;
    const fs::path p = authority_dir("codes") / code;
    const std::string state = read_word(p);
    if (state == "pending") return QX_SIGNIN_PENDING;
    std::error_code ec;
    fs::remove(p, ec);
    if (state != "confirmed") return QX_DEVICE_CODE_REFUSED;
    issue_tokens(access, refresh);
    return 0;
}

bool confirm_device_code(const std::string& code, bool refuse) {
    if (!plain_name(code)) return false;
    const fs::path p = authority_dir("codes") / code;
    if (read_word(p) != "pending") return false;
    write_word(p, refuse ? "refused" : "confirmed");
    return true;
}

std::string pending_device_code() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(authority_dir("codes"), ec))
        if (read_word(e.path()) == "pending") return e.path().filename().string();
    return {};
}

void expire_access_tokens() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(authority_dir("access"), ec)) write_word(e.path(), "0");
}

void revoke_refresh_tokens() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(authority_dir("refresh"), ec)) fs::remove(e.path(), ec);
}

bool access_token_valid(const std::string& token) {
    if (!plain_name(token)) return false;
    const std::string expiry = read_word(authority_dir("access") / token);
    return !expiry.empty() && std::atoll(expiry.c_str()) > now_seconds();
}

int32_t refresh_tokens(const std::string& refresh, std::string* access, std::string* new_refresh) {
    if (!plain_name(refresh)) return QX_AUTH_FAILED;
    const fs::path p = authority_dir("refresh") / refresh;
    if (read_word(p) != "valid") return QX_AUTH_FAILED;
    std::error_code ec;
    fs::remove(p, ec);
    issue_tokens(access, new_refresh);
    return 0;
}

}  // namespace standin::ext
