// qxsecure: decodes "{ZOR1}" + base64 of the password's UTF-8 bytes, each
// XOR 0x5A (the form host/host_extensions.h documents).
#include <openssl/crypto.h>

#include <cstring>
#include <string>

#include "platform/host/extensions.h"
#include "platform/host/utf16_text.h"

namespace standin::ext {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int32_t s_decode(host_extension*, toolkit_pool* pool, const uint16_t* text, int32_t units, uint16_t** decoded,
                 int32_t* decoded_units, host_status_service*) {
    if (!pool || !text || units < 0) return QX_BAD_ARGUMENT;
    std::string in = detail::utf8_of(text, static_cast<size_t>(units));
    if (!in.starts_with("{ZOR1}")) return QX_BAD_ARGUMENT;
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 6; i < in.size() && in[i] != '='; ++i) {
        const int v = sextet(in[i]);
        if (v < 0) return QX_PARSE_FAILED;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>(((acc >> bits) & 0xFF) ^ 0x5A));
        }
    }
    const std::u16string wide = detail::utf16_of(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    OPENSSL_cleanse(in.data(), in.size());
    auto* out = static_cast<uint16_t*>(pool->ops->allocate(pool, static_cast<int64_t>((wide.size() + 1) * 2), TKPOOL_ZERO));
    if (!out) return QX_NO_MEMORY;
    std::memcpy(out, wide.data(), wide.size() * 2);
    *decoded = out;
    *decoded_units = static_cast<int32_t>(wide.size());
    return 0;
}

struct secure_ext {
    qxsecure head;
};
void release(host_extension* e) { delete reinterpret_cast<secure_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxsecure_ops k_ops = {&s_decode};

}  // namespace

host_extension* new_qxsecure() { return &(new secure_ext{{{&k_ext}, &k_ops}})->head.base; }

}  // namespace standin::ext
