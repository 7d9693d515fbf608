// The text form of a GUID: the 32-bit and two 16-bit numbers in the
// machine's byte order, then eight single bytes.
#include <cstring>

#include "engine/text/text16.h"

namespace {

constexpr char k_hex[] = "0123456789ABCDEF";

// Writes the digits of value, most significant first; returns the position after them.
uint16_t* put_hex(uint16_t* out, uint32_t value, int digits) {
    for (int k = digits - 1; k >= 0; --k) *out++ = static_cast<uint16_t>(k_hex[(value >> (4 * k)) & 0xF]);
    return out;
}

}  // namespace

int32_t text16_from_guid(const uint8_t guid[16], uint16_t* out16) {
    uint32_t data1;
    uint16_t data2, data3;
    std::memcpy(&data1, guid, 4);
    std::memcpy(&data2, guid + 4, 2);
    std::memcpy(&data3, guid + 6, 2);
    uint16_t* p = put_hex(out16, data1, 8);
    *p++ = '-';
    p = put_hex(p, data2, 4);
    *p++ = '-';
    p = put_hex(p, data3, 4);
    *p++ = '-';
    p = put_hex(p, guid[8], 2);
    p = put_hex(p, guid[9], 2);
    *p++ = '-';
    for (int i = 10; i < 16; ++i) p = put_hex(p, guid[i], 2);
    return 0;
}
