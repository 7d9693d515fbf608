// Integers and pointers: the argument read by its type, digits in base 8,
// 10 or 16, sign or radix prefix, zeros up to the precision and blanks up
// to the width.
#include <cstddef>
#include <cstring>
#include <sys/types.h>

#include "engine/text/format_engine.h"
#include "host/status_codes.h"

namespace {

struct integer_value {
    uint64_t magnitude;
    bool negative;
};

// Reads the argument by its promoted type and splits it into sign and magnitude. The negation is
// done in unsigned arithmetic, so the most negative value works too: INT64_MIN gives
// 9223372036854775808 with negative set, and -5 gives 5.
integer_value read_signed(int32_t arg_type, va_list* args) {
    int64_t v;
    switch (arg_type) {
    case ARG_SCHAR: v = static_cast<signed char>(va_arg(*args, int)); break;
    case ARG_SHORT: v = static_cast<short>(va_arg(*args, int)); break;  // a short arrives as an int
    case ARG_LONG: v = va_arg(*args, long); break;
    case ARG_LLONG: v = va_arg(*args, long long); break;
    case ARG_INTMAX: v = va_arg(*args, intmax_t); break;
    case ARG_SIZE: v = va_arg(*args, ssize_t); break;
    case ARG_PTRDIFF: v = va_arg(*args, ptrdiff_t); break;
    default: v = va_arg(*args, int); break;
    }
    const bool negative = v < 0;
    return {negative ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), negative};
}

// Types narrower than int arrive as unsigned int and are cut back to their width. A pointer is
// read as its address. ARG_UINT and any other code fall to plain unsigned int.
uint64_t read_unsigned(int32_t arg_type, va_list* args) {
    switch (arg_type) {
    case ARG_UCHAR: return static_cast<unsigned char>(va_arg(*args, unsigned int));
    case ARG_USHORT: return static_cast<unsigned short>(va_arg(*args, unsigned int));
    case ARG_ULONG: return va_arg(*args, unsigned long);
    case ARG_ULLONG: return va_arg(*args, unsigned long long);
    case ARG_UINTMAX: return va_arg(*args, uintmax_t);
    case ARG_SIZE: return va_arg(*args, size_t);
    case ARG_PTRDIFF: return static_cast<uint64_t>(va_arg(*args, ptrdiff_t));
    case ARG_POINTER: return reinterpret_cast<uintptr_t>(va_arg(*args, const void*));
    default: return va_arg(*args, unsigned int);
    }
}

}  // namespace

int32_t conv_integer(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                     int64_t* needed) {
    const integer_value value = (handler_flags & HF_SIGNED) ? read_signed(arg_type, spec.args)
                                                            : integer_value{read_unsigned(arg_type, spec.args), false};
    // Hex takes precedence over octal; with neither flag the base is 10.
    const unsigned base = (handler_flags & HF_HEX) ? 16 : (handler_flags & HF_OCTAL) ? 8 : 10;
    const char* digit_set = (handler_flags & HF_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";

    // Digits from the end of a local area; the value 0 has none.
    char area[32];
    int64_t at = sizeof area;
    // Digits go from the end of area backwards, least significant first. 32 bytes hold the longest
    // case, a 64-bit value in octal, which takes 22 digits.
    for (uint64_t v = value.magnitude; v != 0; v /= base) area[--at] = digit_set[v % base];
    const int64_t digits = static_cast<int64_t>(sizeof area) - at;

    const int64_t width = (spec.flags & CF_WIDTH) ? spec.width : 0;
    // Without a precision, the value 0 gets precision 1 so that one zero is padded in, since the
    // loop wrote no digit. An explicit precision of 0 with value 0 prints no digits.
    int64_t precision = (spec.flags & CF_PREC) ? spec.precision : value.magnitude == 0 ? 1 : 0;

    char prefix[2];
    int64_t prefix_len = 0;
    // The octal 0 is added only when the precision adds no leading zero itself. %#o of 8 gives
    // "010", while %#.5o gives "00010" with no prefix. The hex prefix needs digits, so 0 prints as
    // "0" and not "0x0".
    if (spec.flags & CF_ALT) {
        // An octal text begins with a 0; a hexadecimal one with 0x.
        if (base == 8 && precision <= digits) prefix[prefix_len++] = '0';
        if (base == 16 && digits > 0) {
            prefix[prefix_len++] = '0';
            prefix[prefix_len++] = (handler_flags & HF_UPPER) ? 'X' : 'x';
        }
    }
    if (handler_flags & HF_SIGNED) {
        if (value.negative) prefix[prefix_len++] = '-';
        else if (spec.flags & CF_SPACE) prefix[prefix_len++] = ' ';
        else if (spec.flags & CF_PLUS) prefix[prefix_len++] = '+';
    }

    // The field is max(width, max(digits, precision) + prefix). For example, -42 with width 6
    // gives a body of 3 and needs 6 bytes.
    const int64_t body = (digits > precision ? digits : precision) + prefix_len;
    *needed = width > body ? width : body;
    if (*needed > room) return TXT_CUTSHORT;

    // With the 0 flag, the width becomes the precision minus the prefix. %06d of -42 gives
    // precision 5 and 3 zeros, so the result is "-00042".
    if ((spec.flags & CF_ZERO) && width > precision + prefix_len) precision = width - prefix_len;
    const int64_t zeros = precision > digits ? precision - digits : 0;
    const int64_t used = prefix_len + zeros + digits;
    int64_t pos = 0;
    // Leading blanks only without '-' and '0'. '-' puts the blanks after the digits instead.
    if (!(spec.flags & (CF_MINUS | CF_ZERO)) && width > used) {
        fill_bytes(out, ' ', width - used);
        pos = width - used;
    }
    std::memcpy(out + pos, prefix, static_cast<size_t>(prefix_len));
    pos += prefix_len;
    fill_bytes(out + pos, '0', zeros);
    pos += zeros;
    std::memcpy(out + pos, area + at, static_cast<size_t>(digits));
    pos += digits;
    if ((spec.flags & CF_MINUS) && width > pos) fill_bytes(out + pos, ' ', width - pos);
    return 0;
}
