// Case mapping and case-blind comparison in the session encoding. A UTF-8
// session folds ASCII letters byte by byte (multi-byte sequences are left
// alone, which the case tables do by leaving bytes above 0x7F unchanged); a
// Latin-1 session folds through its table. The multi-byte compares fold by
// code point: ASCII and the Latin-1 letters.
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

void map_through(const uint8_t* table, char* buffer, int32_t length) {
    if (!buffer || !table) return;
    for (int32_t i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(buffer[i]);
        buffer[i] = static_cast<char>(table[c]);
    }
}

void upcase_service(char* buffer, int32_t length) { map_through(upcase_table(), buffer, length); }
void lowcase_service(char* buffer, int32_t length) { map_through(lowcase_table(), buffer, length); }

// 0 when the first n characters are equal ignoring case (a NUL ends both).
int32_t strnicmp_service(const char* a, const char* b, int32_t n) {
    const uint8_t* up = upcase_table();
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (int32_t i = 0; i < n; ++i) {
        int ca = up[static_cast<uint8_t>(a[i])];
        int cb = up[static_cast<uint8_t>(b[i])];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

// Decodes one UTF-8 character at text[*at], advancing *at. A byte that does
// not start a valid sequence stands for itself, kept apart from every code
// point.
uint32_t next_code_point(const char* text, int32_t length, int32_t* at) {
    auto byte = [&](int32_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(*at);
    int extra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    if (extra > 0 && *at + extra < length) {
        uint32_t cp = b0 & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            uint8_t bk = byte(*at + k);
            if ((bk & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (bk & 0x3F);
        }
        if (ok) {
            *at += extra + 1;
            return cp;
        }
    }
    *at += 1;
    return extra == 0 ? b0 : 0x110000u + b0;
}

uint32_t fold(uint32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
    return cp;
}

// 0, or plus or minus the 1-based byte position of the first difference;
// the shorter text is blank-padded.
int32_t compare_padded(const char* a, int32_t alen, const char* b, int32_t blen) {
    if (!a) alen = 0;
    if (!b) blen = 0;
    int32_t ia = 0, ib = 0;
    while (ia < alen || ib < blen) {
        int32_t position = ia < alen ? ia : ib;
        uint32_t ca = ia < alen ? fold(next_code_point(a, alen, &ia)) : ' ';
        uint32_t cb = ib < blen ? fold(next_code_point(b, blen, &ib)) : ' ';
        if (ca != cb) return ca < cb ? -(position + 1) : position + 1;
    }
    return 0;
}

int32_t mbcs_compare_padded_service(const char* a, int32_t alen, const char* b, int32_t blen, int32_t /*flags*/) {
    return compare_padded(a, alen, b, blen);
}

// 1 when the texts are equal ignoring case (lengths count, no padding).
int32_t mbcs_equal_nocase_service(const char* a, int32_t alen, const char* b, int32_t blen) {
    if (!a) alen = 0;
    if (!b) blen = 0;
    int32_t ia = 0, ib = 0;
    while (ia < alen && ib < blen)
        if (fold(next_code_point(a, alen, &ia)) != fold(next_code_point(b, blen, &ib))) return 0;
    return ia == alen && ib == blen ? 1 : 0;
}

}  // namespace

void case_mapping_start() {
    serve<svc::upcase>(&upcase_service);
    serve<svc::lowcase>(&lowcase_service);
    serve<svc::strnicmp>(&strnicmp_service);
    serve<svc::mbcs_equal_nocase>(&mbcs_equal_nocase_service);
    serve<svc::mbcs_compare_padded>(&mbcs_compare_padded_service);
}

}  // namespace standin::detail
