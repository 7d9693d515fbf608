// Case-blind equality and ordering under the host's case rules, and the
// case-sensitive blank-padded ordering of the per-row paths.
#include <cstring>

#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

constexpr uint64_t k_eight_blanks = 0x2020202020202020ull;

// Before the host has given its vector (unit tests of code that never loads
// the module) the case rules fall back to ASCII, so a keyword check cannot
// crash on a missing table.
constexpr struct ascii_upcase_table {
    uint8_t map[256];
    constexpr ascii_upcase_table() : map{} {
        for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
} k_ascii_upcase{};

const uint8_t* upcase_table(const host_vector* hv) {
    return hv && hv->upcase_table ? hv->upcase_table : k_ascii_upcase.map;
}

inline uint8_t byte_at(const char* p, int64_t i) { return static_cast<uint8_t>(p[i]); }

// Sign of a position result: negative when a's byte sorts lower.
template <typename P>
inline P position_result(uint8_t abyte, uint8_t bbyte, P position) {
    return abyte < bbyte ? -position : position;
}

// First byte of [from, to) of text that differs from a blank, compared as if
// the other side held the blank; 0 when the rest is all blanks. a_is_text
// tells which side the text stands on.
int64_t tail_against_blanks(const char* text, int64_t from, int64_t to, bool a_is_text) {
    int64_t i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word != k_eight_blanks) break;
    }
    for (; i < to; ++i) {
        const uint8_t c = byte_at(text, i);
        if (c != ' ') return a_is_text ? position_result<int64_t>(c, ' ', i + 1)
                                       : position_result<int64_t>(' ', c, i + 1);
    }
    return 0;
}

}  // namespace

int32_t text_equal_nocase(const char* a, int32_t alen, const char* b, int32_t blen) {
    if (alen != blen) return 0;
    const host_vector* hv = module_host();
    if (host_session_multibyte(hv)) return host_call<svc::mbcs_equal_nocase>(hv, a, alen, b, blen);
    const uint8_t* up = upcase_table(hv);
    for (int32_t i = 0; i < alen; ++i)
        if (up[byte_at(a, i)] != up[byte_at(b, i)]) return 0;
    return 1;
}

int32_t text_compare_padded_nocase(const char* a, int32_t alen, const char* b, int32_t blen, int32_t flags) {
    const host_vector* hv = module_host();
    if (host_session_multibyte(hv)) return host_call<svc::mbcs_compare_padded>(hv, a, alen, b, blen, flags);
    // A negative length has no meaning here; reading it as empty keeps the
    // tail walk inside the texts.
    if (alen < 0) alen = 0;
    if (blen < 0) blen = 0;
    const uint8_t* up = upcase_table(hv);
    const int32_t n = alen < blen ? alen : blen;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t ca = up[byte_at(a, i)];
        const uint8_t cb = up[byte_at(b, i)];
        if (ca != cb) return position_result<int32_t>(ca, cb, i + 1);
    }
    if (alen == blen) return 0;
    const bool a_longer = alen > blen;
    const char* rest = a_longer ? a : b;
    const int32_t end = a_longer ? alen : blen;
    for (int32_t i = n; i < end; ++i) {
        const uint8_t c = up[byte_at(rest, i)];
        if (c != ' ') return a_longer ? position_result<int32_t>(c, ' ', i + 1)
                                      : position_result<int32_t>(' ', c, i + 1);
    }
    return 0;
}

int64_t text_compare_padded(const char* a, int64_t alen, const char* b, int64_t blen) {
    if (!a || alen < 0) alen = 0;
    if (!b || blen < 0) blen = 0;
    const int64_t n = alen < blen ? alen : blen;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb) break;  // the byte loop below finds the first difference in address order
    }
    for (; i < n; ++i) {
        const uint8_t ca = byte_at(a, i);
        const uint8_t cb = byte_at(b, i);
        if (ca != cb) return position_result<int64_t>(ca, cb, i + 1);
    }
    if (alen == blen) return 0;
    return alen > blen ? tail_against_blanks(a, n, alen, true) : tail_against_blanks(b, n, blen, false);
}
