// The walk of the formatter: text between conversions is copied while it
// fits, each directive is parsed and handed to its handler, and the
// length of everything is counted whether it was written or not.
#include <climits>
#include <cstring>

#include "engine/text/format_engine.h"
#include "engine/text/text_format.h"
#include "host/status_codes.h"

namespace {

// Widths and precisions larger than this are taken as this: no output of
// the driver comes near it, and the counts cannot overflow.
constexpr int64_t MAX_FIELD = INT32_MAX;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int64_t read_digits(const char*& p) {
    int64_t v = 0;
    while (is_digit(*p)) {
        if (v < MAX_FIELD) v = v * 10 + (*p - '0');
        ++p;
    }
    return v < MAX_FIELD ? v : MAX_FIELD;
}

// '*' digits '$': the number itself. False when the form is not closed by '$'.
bool read_positional(const char*& p, int64_t* value) {
    ++p;  // the '*'
    *value = read_digits(p);
    if (*p != '$') return false;
    ++p;
    return true;
}

// Parses the directive that starts after a '%'. False when it is malformed.
bool parse_spec(const char* start, conv_spec& spec) {
    const char* p = start;
    for (;; ++p) {
        if (*p == ' ') spec.flags |= CF_SPACE;
        else if (*p == '#') spec.flags |= CF_ALT;
        else if (*p == '+') spec.flags |= CF_PLUS;
        else if (*p == '-') spec.flags |= CF_MINUS;
        else if (*p == '0') spec.flags |= CF_ZERO;
        else break;
    }
    if (spec.flags & CF_MINUS) spec.flags &= ~CF_ZERO;
    if (spec.flags & CF_PLUS) spec.flags &= ~CF_SPACE;

    if (*p == '*') {
        if (p[1] >= '1' && p[1] <= '9') {
            if (!read_positional(p, &spec.width)) return false;
            spec.flags |= CF_WIDTH | CF_WIDTH_POS;
        } else {
            spec.flags |= CF_WIDTH | CF_WIDTH_ARG;
            ++p;
        }
    } else if (is_digit(*p)) {
        spec.width = read_digits(p);
        spec.flags |= CF_WIDTH;
    }
    if (*p == '.') {
        ++p;
        spec.flags |= CF_PREC;
        if (*p == '*') {
            if (p[1] >= '1' && p[1] <= '9') {
                if (!read_positional(p, &spec.precision)) return false;
                spec.flags |= CF_PREC_POS;
            } else {
                spec.flags |= CF_PREC_ARG;
                ++p;
            }
        } else {
            spec.precision = read_digits(p);
        }
    }
    switch (*p) {
    case 'h': spec.modifier = p[1] == 'h' ? MOD_HH : MOD_H; p += p[1] == 'h' ? 2 : 1; break;
    case 'l': spec.modifier = p[1] == 'l' ? MOD_LL : MOD_L; p += p[1] == 'l' ? 2 : 1; break;
    case 'j': spec.modifier = MOD_J; ++p; break;
    case 'z': spec.modifier = MOD_Z; ++p; break;
    case 't': spec.modifier = MOD_T; ++p; break;
    case 'L': spec.modifier = MOD_BIG_L; ++p; break;
    default: break;
    }
    spec.conversion = static_cast<unsigned char>(*p);
    if (spec.conversion == 0) return false;
    spec.consumed = p + 1 - start;
    return true;
}

// Where the output stands: total counts everything, written or not; once
// something has not fit nothing more is written.
struct output_state {
    char* output;
    int64_t room;
    int64_t total = 0;
    bool cut = false;

    int64_t room_left() const { return cut ? 0 : room - total; }
    char* position() const { return cut ? nullptr : output + total; }
    void put_text(const char* text, int64_t n) {
        if (!cut) {
            const int64_t fit = n < room - total ? n : room - total;
            if (fit > 0) std::memcpy(output + total, text, static_cast<size_t>(fit));
            if (fit < n) cut = true;
        }
        total += n;
    }
};

// The width and precision that come from arguments: each an int. A
// negative width means '-' and its magnitude, a negative precision none.
void take_field_arguments(conv_spec& spec) {
    if (spec.flags & CF_WIDTH_ARG) {
        const int w = va_arg(*spec.args, int);
        if (w < 0) {
            spec.flags = (spec.flags | CF_MINUS) & ~CF_ZERO;
            spec.width = w == INT_MIN ? MAX_FIELD : -static_cast<int64_t>(w);
        } else {
            spec.width = w;
        }
    }
    if (spec.flags & CF_PREC_ARG) {
        const int p = va_arg(*spec.args, int);
        if (p < 0) spec.flags &= ~(CF_PREC | CF_PREC_ARG);
        else spec.precision = p;
    }
}

}  // namespace

int32_t text_vformat(const char* format, char* output, int64_t room, int64_t* length, va_list args) {
    va_list cursor;
    va_copy(cursor, args);
    output_state out{output, output && room > 0 ? room : 0};
    const char* p = format ? format : "";
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.put_text(p, static_cast<int64_t>(std::strlen(p)));
            break;
        }
        out.put_text(p, percent - p);
        if (percent[1] == '\0' || percent[1] == '%') {
            out.put_text(percent, 1);
            p = percent + (percent[1] == '%' ? 2 : 1);
            continue;
        }
        conv_spec spec{};
        spec.args = &cursor;
        const conv_row* row = parse_spec(percent + 1, spec) ? &conv_row_for(static_cast<unsigned char>(spec.conversion))
                                                            : nullptr;
        int32_t rc = -1;
        int64_t needed = 0;
        if (row && row->handler) {
            take_field_arguments(spec);
            if (spec.conversion == 'n') spec.precision = out.total;
            rc = row->handler(spec, row->arg_type[spec.modifier], row->flags, out.position(), out.room_left(), &needed);
        }
        if (rc == 0 || rc == TXT_CUTSHORT) {
            if (rc == TXT_CUTSHORT || needed > out.room_left()) out.cut = true;
            out.total += needed;
            p = percent + 1 + spec.consumed;
        } else {
            // Not a conversion this formatter can write: the '%' stands as
            // text and the walk goes on after it.
            out.put_text(percent, 1);
            p = percent + 1;
        }
    }
    va_end(cursor);
    if (length) *length = out.total;
    return out.cut ? TXT_CUTSHORT : 0;
}
