// Integers written as decimal text into fields and buffers.
#include <cstring>

#include "engine/text/text_padded.h"
#include "host/status_codes.h"

namespace {

// Decimal form of a value, built from the end of out; returns its length.
// The magnitude is taken unsigned so the most negative value comes out whole.
// out must hold 20 digits and a sign.
template <typename Unsigned, typename Signed>
int32_t decimal_text(Signed value, char (&out)[21], const char* digits, char minus) {
    Unsigned magnitude = value < 0 ? Unsigned{0} - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
    int32_t at = sizeof(out);
    do {
        out[--at] = digits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out[--at] = minus;
    const int32_t length = static_cast<int32_t>(sizeof(out)) - at;
    std::memmove(out, out + at, static_cast<size_t>(length));
    return length;
}

constexpr char k_ascii_digits[] = "0123456789";

// Right-justified with blanks in front, or all '*' when it does not fit.
int32_t put_right(const char* text, int32_t length, char* field, int32_t width) {
    if (length > width) {
        std::memset(field, '*', static_cast<size_t>(width));
        return NUM_TOO_WIDE;
    }
    std::memset(field, ' ', static_cast<size_t>(width - length));
    std::memcpy(field + width - length, text, static_cast<size_t>(length));
    return 0;
}

}  // namespace

int32_t text_put_int_right(int32_t value, char* field, int32_t width) {
    if (width <= 0) return NUM_TOO_WIDE;
    char text[21];
    const int32_t length = decimal_text<uint32_t>(value, text, k_ascii_digits, '-');
    return put_right(text, length, field, width);
}

int32_t text_put_int64_right(int64_t value, char* field, int32_t width) {
    if (!field || width <= 0) return 0;
    char text[21];
    const int32_t length = decimal_text<uint64_t>(value, text, k_ascii_digits, '-');
    return put_right(text, length, field, width);
}

int32_t text_put_int(int32_t value, char* buffer, int32_t* len, const char* digits) {
    char text[21];
    const int32_t length = decimal_text<uint32_t>(value, text, digits + 3, digits[1]);
    const int32_t capacity = *len;
    if (capacity < length) {
        if (capacity > 0) std::memset(buffer, digits[2], static_cast<size_t>(capacity));
        return NUM_TOO_WIDE;
    }
    std::memcpy(buffer, text, static_cast<size_t>(length));
    *len = length;
    return 0;
}
