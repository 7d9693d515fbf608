/*
 * Maps one described column's SQL type onto its host attributes: kind, generic type code, number
 * class, format name, width and decimals. map_host_type first picks a base by sql_type through the
 * number, date_or_time and text builders. It then turns character types that may vary into varying
 * columns when the open asks for them. Last, it gives any numeric-kind result of a money column
 * the DOLLAR format. numeric_width supplies width and decimals for NUMERIC and DECIMAL from
 * precision and scale.
 */
#include "engine/query/type_map_rules.h"

#include <cstdlib>

#include "host/dravello.h"

namespace {

constexpr int32_t LONGEST_VALUE = 32767;
constexpr int16_t NUMBER = 16;
constexpr int32_t GUID_TEXT = 38;

// Clamps a width to the longest host value, so 2 * 20000 hex digits give 32767.
int32_t cut(int64_t v) { return static_cast<int32_t>(v < LONGEST_VALUE ? v : LONGEST_VALUE); }

host_type number(uint8_t generic, int32_t width) {
    host_type h;
    h.kind = HOST_KIND_NUMERIC;
    h.generic_type = generic;
    h.number_class = NUMBER;
    h.width = width;
    return h;
}

host_type date_or_time(uint8_t generic, const char* format, int16_t length, int32_t width, int32_t decimals) {
    host_type h;
    h.kind = HOST_KIND_NUMERIC;
    h.generic_type = generic;
    h.format = format;
    h.format_length = length;
    h.width = width;
    h.decimals = decimals;
    h.date_or_time = true;
    return h;
}

host_type text(uint8_t generic, const char* format, int16_t length, int32_t width) {
    host_type h;
    h.kind = HOST_KIND_CHAR;
    h.generic_type = generic;
    h.format = format;
    h.format_length = length;
    h.width = width;
    return h;
}

}  // namespace

// Traced: p=10, s=2 gives width 12 and decimals 2; p=10, s=0 gives 11 and 0; p=5, s=-2 gives 8 and
// 0; p=3, s=5 gives 8 and 5; p=0 gives 0 and 0.
void numeric_width(int32_t p, int32_t s, int32_t* width, int32_t* decimals) {
    int64_t w = 0, d = 0;
    if (p == 0) {
        w = d = 0;
    } else if (p > s && s > 0) {
        w = int64_t{p} + 2;
        d = s;
    } else if (p > s) {
        w = int64_t{p} + std::llabs(int64_t{s}) + 1;
        d = 0;
    } else {
        w = int64_t{s} + 3;
        d = s;
    }
    // Past 32 both fall to 0, so p=38, s=0 (width 39) leaves width and decimals unset.
    if (w > 32 || d > 32) w = d = 0;
    *width = static_cast<int32_t>(w);
    *decimals = static_cast<int32_t>(d);
}

host_type map_host_type(const host_type_input& in) {
    // Only the low 32 bits of column_size are kept, read as signed.
    const auto size = static_cast<int32_t>(static_cast<uint32_t>(in.column_size));
    host_type h;
    switch (in.sql_type) {
        case 93:
            // A size of 20 or less gives width 20 without decimals; size 23 gives width 22 and 3
            // decimals.
            h = size <= 20 ? date_or_time(18, "DATETIME", 8, 20, 0) : date_or_time(18, "DATETIME", 8, size - 1, size - 20);
            break;
        case 92:
            // Three fraction digits give width 12 and 3 decimals; none give width 8.
            h = date_or_time(16, "TIME", 4, in.host_decimals > 0 ? 9 + in.host_decimals : 8,
                             in.host_decimals > 0 ? in.host_decimals : 0);
            break;
        case 91: h = date_or_time(15, "DATE", 4, 9, 0); break;
        case -154: h = date_or_time(16, "TIME", 4, 16, 7); break;
        case 8: h = number(22, 0); break;
        case 6: h = number(1, 0); break;
        case 7: h = number(23, 0); break;
        case 5: h = number(25, 6); break;
        case 4: h = number(5, 11); break;
        case 2:
        case 3: {
            h = number(4, 0);
            numeric_width(size, in.host_decimals, &h.width, &h.decimals);
            break;
        }
        case -5: h = number(26, 20); break;
        case -6: h = number(24, 4); break;
        case -7:
            // BIT stays numeric in kind but has number class 0, unlike the other numeric types.
            h = number(0, 1);
            h.number_class = 0;
            break;
        // Each byte shows as two hex digits, so the width is twice the host length, clamped.
        case -2: h = text(8, "$HEX", 4, cut(2 * int64_t{in.host_length})); break;
        case -3: h = text(9, "$HEX", 4, cut(2 * int64_t{in.host_length})); break;
        case -4: h = text(47, "$HEX", 4, cut(2 * int64_t{in.host_length})); break;
        case 1: h = text(2, "$", 1, cut(in.host_length)); break;
        case 12: h = text(6, "$", 1, cut(in.host_length)); break;
        case -1: h = text(46, "$", 1, cut(in.host_length)); break;
        default:
            // Every other type, wide character types included, is text; -11 with guid_as_text
            // takes 38 characters.
            h = text(0, "$", 1, in.sql_type == -11 && in.guid_as_text ? GUID_TEXT : cut(in.host_length));
            break;
    }
    // The varying width is the uncut host_length, not the clamped text width.
    const bool may_vary = in.sql_type == 12 || in.sql_type == -1 || in.sql_type == -9 || in.sql_type == -10;
    if (in.varying && may_vary) {
        h.kind = HOST_KIND_VARYING;
        h.generic_type = in.sql_type == -1 || in.sql_type == -10 ? 46 : 6;
        h.width = in.host_length;
    }
    // Date and time results are numeric in kind too, so a money flag turns them into DOLLAR
    // numbers as well.
    if (h.kind == HOST_KIND_NUMERIC && in.money) {
        const int32_t w = h.width, d = h.decimals;
        h.format = "DOLLAR";
        h.format_length = 6;
        h.date_or_time = false;
        h.decimals = 2;
        if (in.sql_type == 2 || in.sql_type == 3) {
            // NUMERIC(19,2) traced: w=21, d=2, spare=16, width 21 + 5 - 2 + 2 = 26; other numeric
            // types get width 0.
            const int32_t spare = w - d - 3 > 0 ? w - d - 3 : 0;
            h.width = w + spare / 3 - (d > 2 ? d : 2) + 2;
        } else {
            h.width = 0;
        }
    }
    return h;
}
