// Lengths, searches and trimming over UTF-16 texts.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/text/text16.h"

namespace {

bool unit_in(const uint16_t* set, int64_t setn, uint16_t u) {
    for (int64_t k = 0; k < setn; ++k)
        if (set[k] == u) return true;
    return false;
}

struct unit_range {
    uint16_t first, last;
};
// The White_Space property, sorted.
constexpr unit_range k_white_space[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};
// Space separators (Zs) and the line and paragraph separators, sorted.
constexpr unit_range k_separators[] = {
    {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

template <size_t N>
bool in_ranges(const unit_range (&ranges)[N], uint16_t u) {
    const unit_range* it = std::lower_bound(std::begin(ranges), std::end(ranges), u,
                                            [](const unit_range& r, uint16_t v) { return r.last < v; });
    return it != std::end(ranges) && it->first <= u;
}

bool trailing_space(int32_t mode, uint16_t u) {
    switch (mode) {
    case TRIM16_BLANK: return u == 0x0020;
    case TRIM16_SEPARATORS: return in_ranges(k_separators, u);
    default: return in_ranges(k_white_space, u);
    }
}

}  // namespace

int64_t text16_length(const uint16_t* text16) {
    if (!text16) return 0;
    int64_t n = 0;
    while (text16[n] != 0) ++n;
    return n;
}

int64_t text16_find_any(const uint16_t* text16, int64_t n, const uint16_t* set16, int64_t setn) {
    if (!text16 || !set16 || n <= 0 || setn <= 0) return -1;
    for (int64_t i = 0; i < n; ++i)
        if (unit_in(set16, setn, text16[i])) return i;
    return -1;
}

int64_t text16_verify(const uint16_t* text16, int64_t n, const uint16_t* set16, int32_t setn) {
    if (!text16 || n <= 0) return -1;
    if (!set16 || setn <= 0) return 0;
    for (int64_t i = 0; i < n; ++i)
        if (!unit_in(set16, setn, text16[i])) return i;
    return -1;
}

int64_t text16_index(const uint16_t* text16, int64_t n, const uint16_t* pat16, int64_t m) {
    if (m <= 0) return 0;
    if (!text16 || !pat16 || n < m) return -1;
    for (int64_t i = 0; i <= n - m; ++i)
        if (text16[i] == pat16[0] &&
            std::memcmp(text16 + i + 1, pat16 + 1, static_cast<size_t>(m - 1) * sizeof(uint16_t)) == 0)
            return i;
    return -1;
}

int64_t text16_trimmed_length(const uint16_t* text16, int64_t n, int32_t mode) {
    if (!text16 || n <= 0) return 0;
    while (n > 0 && trailing_space(mode, text16[n - 1])) --n;
    return n;
}
