// The host's formatter (the argument rule is in the header).
#include "platform/host/trace_format.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/types.h>

namespace standin::detail {
namespace {

enum class length_mod { none, hh, h, l, ll, z, j, t, L };

struct conversion_spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alt = false;
    int width = 0;
    int precision = -1;  // -1: none
    length_mod length = length_mod::none;
    char conversion = 0;
};

// Writes prefix and body into a field of the conversion's width.
void put_field(std::string& out, const conversion_spec& spec, std::string_view prefix, std::string_view body,
               bool zero_pad_allowed) {
    size_t used = prefix.size() + body.size();
    size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    size_t fill = width > used ? width - used : 0;
    if (spec.left) {
        out.append(prefix);
        out.append(body);
        out.append(fill, ' ');
    } else if (spec.zero && zero_pad_allowed) {
        out.append(prefix);
        out.append(fill, '0');
        out.append(body);
    } else {
        out.append(fill, ' ');
        out.append(prefix);
        out.append(body);
    }
}

void put_integer(std::string& out, const conversion_spec& spec, uint64_t magnitude, bool negative, bool is_signed) {
    int base = 10;
    const char* digit_set = "0123456789abcdef";
    switch (spec.conversion) {
    case 'x': base = 16; break;
    case 'X': base = 16; digit_set = "0123456789ABCDEF"; break;
    case 'o': base = 8; break;
    default: break;
    }
    char reversed[24];
    int n = 0;
    for (uint64_t v = magnitude; v != 0; v /= static_cast<uint64_t>(base))
        reversed[n++] = digit_set[v % static_cast<uint64_t>(base)];
    if (n == 0 && spec.precision != 0) reversed[n++] = '0';

    std::string digits;
    if (spec.precision > n) digits.append(static_cast<size_t>(spec.precision - n), '0');
    while (n > 0) digits.push_back(reversed[--n]);

    std::string prefix;
    if (is_signed) {
        if (negative) prefix = "-";
        else if (spec.plus) prefix = "+";
        else if (spec.space) prefix = " ";
    }
    if (spec.alt) {
        if (base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');
        if (base == 16 && magnitude != 0) prefix = spec.conversion == 'X' ? "0X" : "0x";
    }
    put_field(out, spec, prefix, digits, spec.precision < 0);
}

void put_floating(std::string& out, const conversion_spec& spec, long double value, bool is_long) {
    // The digits of a floating conversion come from the C library; flags,
    // width and precision are handed on unchanged.
    char fmt[48];
    int k = 0;
    fmt[k++] = '%';
    if (spec.left) fmt[k++] = '-';
    if (spec.plus) fmt[k++] = '+';
    if (spec.space) fmt[k++] = ' ';
    if (spec.zero) fmt[k++] = '0';
    if (spec.alt) fmt[k++] = '#';
    fmt[k++] = '*';
    fmt[k++] = '.';
    fmt[k++] = '*';
    if (is_long) fmt[k++] = 'L';
    fmt[k++] = spec.conversion;
    fmt[k] = 0;
    int precision = spec.precision;  // a negative precision means "none" to the C library too
    int needed = is_long ? std::snprintf(nullptr, 0, fmt, spec.width, precision, value)
                         : std::snprintf(nullptr, 0, fmt, spec.width, precision, static_cast<double>(value));
    if (needed <= 0) return;
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    if (is_long) std::snprintf(text.data(), text.size(), fmt, spec.width, precision, value);
    else std::snprintf(text.data(), text.size(), fmt, spec.width, precision, static_cast<double>(value));
    text.resize(static_cast<size_t>(needed));
    out.append(text);
}

int64_t take_signed(const conversion_spec& spec, va_list& args) {
    switch (spec.length) {
    case length_mod::hh: return static_cast<signed char>(va_arg(args, int));
    case length_mod::h: return static_cast<short>(va_arg(args, int));
    case length_mod::l: return va_arg(args, long);
    case length_mod::ll: return va_arg(args, long long);
    case length_mod::z: return va_arg(args, ssize_t);
    case length_mod::j: return va_arg(args, intmax_t);
    case length_mod::t: return va_arg(args, ptrdiff_t);
    default: return va_arg(args, int);
    }
}

uint64_t take_unsigned32(const conversion_spec& spec, va_list& args) {
    switch (spec.length) {
    case length_mod::hh: return static_cast<unsigned char>(va_arg(args, unsigned int));
    case length_mod::h: return static_cast<unsigned short>(va_arg(args, unsigned int));
    case length_mod::l: return va_arg(args, unsigned long);
    case length_mod::ll: return va_arg(args, unsigned long long);
    case length_mod::z: return va_arg(args, size_t);
    case length_mod::j: return va_arg(args, uintmax_t);
    case length_mod::t: return static_cast<uint64_t>(va_arg(args, ptrdiff_t));
    default: return va_arg(args, unsigned int);
    }
}

// %x %X %o: always a 64-bit argument; hh and h narrow it afterwards.
uint64_t take_unsigned64(const conversion_spec& spec, va_list& args) {
    uint64_t v = va_arg(args, uint64_t);
    if (spec.length == length_mod::hh) return static_cast<uint8_t>(v);
    if (spec.length == length_mod::h) return static_cast<uint16_t>(v);
    return v;
}

void store_count(const conversion_spec& spec, va_list& args, size_t count) {
    switch (spec.length) {
    case length_mod::hh: *va_arg(args, signed char*) = static_cast<signed char>(count); break;
    case length_mod::h: *va_arg(args, short*) = static_cast<short>(count); break;
    case length_mod::l: *va_arg(args, long*) = static_cast<long>(count); break;
    case length_mod::ll: *va_arg(args, long long*) = static_cast<long long>(count); break;
    case length_mod::z: *va_arg(args, ssize_t*) = static_cast<ssize_t>(count); break;
    case length_mod::j: *va_arg(args, intmax_t*) = static_cast<intmax_t>(count); break;
    case length_mod::t: *va_arg(args, ptrdiff_t*) = static_cast<ptrdiff_t>(count); break;
    default: *va_arg(args, int*) = static_cast<int>(count); break;
    }
}

// Reads a decimal number, saturating rather than overflowing.
int read_number(const char*& p) {
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < INT_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Parses the part of a directive after '%'; p is left on the conversion
// character. False when the directive has no conversion character.
bool parse_spec(const char*& p, conversion_spec& spec, va_list& args) {
    for (;; ++p) {
        if (*p == '-') spec.left = true;
        else if (*p == '+') spec.plus = true;
        else if (*p == ' ') spec.space = true;
        else if (*p == '0') spec.zero = true;
        else if (*p == '#') spec.alt = true;
        else break;
    }
    if (*p == '*') {
        int w = va_arg(args, int);
        if (w < 0) {
            spec.left = true;
            w = w == INT_MIN ? INT_MAX : -w;
        }
        spec.width = w;
        ++p;
    } else {
        spec.width = read_number(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            int prec = va_arg(args, int);
            spec.precision = prec < 0 ? -1 : prec;
            ++p;
        } else {
            spec.precision = read_number(p);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') { spec.length = length_mod::hh; ++p; }
        else spec.length = length_mod::h;
        break;
    case 'l':
        ++p;
        if (*p == 'l') { spec.length = length_mod::ll; ++p; }
        else spec.length = length_mod::l;
        break;
    case 'z': spec.length = length_mod::z; ++p; break;
    case 'j': spec.length = length_mod::j; ++p; break;
    case 't': spec.length = length_mod::t; ++p; break;
    case 'L': spec.length = length_mod::L; ++p; break;
    default: break;
    }
    spec.conversion = *p;
    return *p != 0;
}

}  // namespace

void format_append(std::string& out, const char* format, va_list args_in) {
    if (!format) return;
    va_list args;
    va_copy(args, args_in);
    size_t start = out.size();
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        const char* directive = p;
        ++p;
        conversion_spec spec;
        if (!parse_spec(p, spec, args)) {
            out.append(directive);  // a lone '%' at the end stays as it is
            break;
        }
        switch (spec.conversion) {
        case '%': out.push_back('%'); break;
        case 'd':
        case 'i': {
            int64_t v = take_signed(spec, args);
            uint64_t magnitude = v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            put_integer(out, spec, magnitude, v < 0, true);
            break;
        }
        case 'u': put_integer(out, spec, take_unsigned32(spec, args), false, false); break;
        case 'x':
        case 'X':
        case 'o': put_integer(out, spec, take_unsigned64(spec, args), false, false); break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            put_field(out, spec, {}, std::string_view(&c, 1), false);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            size_t n = spec.precision >= 0 ? strnlen(s, static_cast<size_t>(spec.precision)) : std::strlen(s);
            put_field(out, spec, {}, std::string_view(s, n), false);
            break;
        }
        case 'p': {
            const void* ptr = va_arg(args, const void*);
            if (!ptr) {
                put_field(out, spec, {}, "(nil)", false);
            } else {
                conversion_spec hex = spec;
                hex.conversion = 'x';
                hex.alt = true;
                put_integer(out, hex, reinterpret_cast<uintptr_t>(ptr), false, false);
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (spec.length == length_mod::L) put_floating(out, spec, va_arg(args, long double), true);
            else put_floating(out, spec, va_arg(args, double), false);
            break;
        case 'n': store_count(spec, args, out.size() - start); break;
        default:
            out.append(directive, static_cast<size_t>(p - directive + 1));
            break;
        }
    }
    va_end(args);
}

}  // namespace standin::detail
