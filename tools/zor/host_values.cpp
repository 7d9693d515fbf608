/*
 * Turns one value of a host row into the text zor prints, and tells whether it is missing, by
 * reading bytes at the column's offsets. A numeric double is shown as a date, time, datetime or
 * plain number according to the column's format class. A varying value is read through a pointer
 * plus a separate length, and a fixed value is read in place, as hexadecimal when the column is
 * binary. host_binary_from_hex reverses that hexadecimal form, while host_kind_name and
 * format_text describe the column itself. No state is kept between calls.
 */
#include "tools/zor/host_values.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/host_services.h"

namespace {

// NaN and both infinities count as missing, so a stored infinity prints empty, the same as a
// missing value.
bool missing(double v) { return std::isnan(v) || std::isinf(v); }

// As the host's BEST format shows a number: a whole number of up to 15
// digits in full, any other in the shortest form that reads back the same.
std::string shortest(double v) {
    char text[64];
    // Whole numbers below 1e15 are written in fixed notation so every digit shows: 1e14 prints as
    // 100000000000000, where the shortest form would be 1e+14.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
        return std::string(text, r.ptr);
    }
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string date_text(double days) {
    using namespace std::chrono;
    // Days count from 1960-01-01, and floor picks the day that a fractional value lies in, so -0.5
    // gives 1959-12-31.
    const sys_days day = sys_days(year{1960} / January / 1) + std::chrono::days(static_cast<int64_t>(std::floor(days)));
    const year_month_day ymd(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

constexpr int64_t MICROS_PER_DAY = 86400000000;

// hh:mm:ss with the fraction that the value has, rounded to the
// microsecond (a rounding up to a whole second carries into it): the digits
// are cut where the rest is zero.
std::string time_text(int64_t micros) {
    // Splits the value into whole seconds and leftover microseconds: 3723500000 gives s 3723 and
    // fraction 500000, printed as 01:02:03.5.
    const int64_t s = micros / 1000000, fraction = micros % 1000000;
    char text[48];
    // The hours are not taken modulo 24, so 86400 seconds (the end of a day) prints as 24:00:00.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    std::string out = text;
    if (fraction > 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(fraction));
        // The fraction is padded to six digits so its leading zeros stay, then cut after its last
        // non-zero digit: 120 microseconds gives .00012.
        std::string f = digits;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return out;
}
// The value is rounded to the microsecond first, so 59.9999996 becomes 60000000 and prints as
// 00:01:00.
std::string time_text(double seconds) { return time_text(static_cast<int64_t>(std::llround(seconds * 1e6))); }

// A time of day that rounds up to midnight is the next day's 00:00:00.
std::string datetime_text(double seconds) {
    // Because floor is used, a time before 1960 still gets a time of day counted upward from
    // 00:00:00.
    double days = std::floor(seconds / 86400.0);
    int64_t micros = std::llround((seconds - days * 86400.0) * 1e6);
    // 86399.9999996 rounds to 86400000000 microseconds, so the day moves on and the value prints
    // as 1960-01-02T00:00:00.
    if (micros >= MICROS_PER_DAY) {
        micros -= MICROS_PER_DAY;
        days += 1;
    }
    return date_text(days) + "T" + time_text(micros);
}

std::string trimmed(const char* text, size_t length) {
    // Stops at the first NUL inside the length, then drops the trailing blanks.
    length = strnlen(text, length);
    while (length > 0 && text[length - 1] == ' ') --length;
    return std::string(text, length);
}

// A character value: every byte of its length, a NUL byte too (the host
// holds it as the driver gave it), without the blanks that pad it.
std::string value_bytes(const char* text, size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return std::string(text, length);
}

std::string hex(const unsigned char* bytes, size_t length) {
    // The host value of a binary column is padded with blanks.
    while (length > 0 && bytes[length - 1] == ' ') --length;
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // Each byte becomes two upper-case digits, high nibble first: the byte 0x3A gives 3A.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace

std::string host_value_text(const table_column& c, const void* row) {
    const auto* base = static_cast<const unsigned char*>(row) + c.value_offset;
    // The double is copied out with memcpy, so the row's alignment does not matter.
    if (c.host_kind == HOST_KIND_NUMERIC) {
        double v;
        std::memcpy(&v, base, sizeof v);
        if (missing(v)) return {};
        // The format class, not the host kind, decides whether the double is a day count, a time
        // of day or datetime seconds. Any other class prints the plain number.
        switch (c.format_class) {
            case FORMAT_CLASS_DATE: return date_text(v);
            case FORMAT_CLASS_TIME: return time_text(v);
            case FORMAT_CLASS_DATETIME: return datetime_text(v);
            default: return shortest(v);
        }
    }
    // A varying value keeps a pointer to its text at value_offset and its length at
    // varying_length_offset. A null pointer or a negative length prints empty, which matches how
    // host_value_missing judges it.
    if (c.host_kind == HOST_KIND_VARYING) {
        const char* text;
        int32_t length;
        std::memcpy(&text, base, sizeof text);
        std::memcpy(&length, static_cast<const unsigned char*>(row) + c.varying_length_offset, sizeof length);
        if (!text || length < 0) return {};
        return value_bytes(text, static_cast<size_t>(length));
    }
    // A fixed value lies in the row itself and is value_length bytes long; a length of zero or
    // less reads as no bytes.
    const size_t length = c.value_length > 0 ? static_cast<size_t>(c.value_length) : 0;
    if (c.attributes & COLATTR_BINARY) return hex(base, length);
    return value_bytes(reinterpret_cast<const char*>(base), length);
}

bool host_binary_from_hex(std::string_view text, std::string* bytes) {
    const auto digit = [](char h) {
        return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    };
    // An odd digit count cannot make whole bytes, so it is refused before *bytes is touched. A bad
    // digit found later leaves in *bytes the bytes decoded so far.
    if (text.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        // Example: "3a" gives 3 * 16 + 10 = 58.
        bytes->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

bool host_value_missing(const table_column& c, const void* row) {
    const auto* base = static_cast<const unsigned char*>(row) + c.value_offset;
    if (c.host_kind == HOST_KIND_NUMERIC) {
        double v;
        std::memcpy(&v, base, sizeof v);
        return missing(v);
    }
    if (c.host_kind == HOST_KIND_VARYING) {
        const char* text;
        int32_t length;
        std::memcpy(&text, base, sizeof text);
        std::memcpy(&length, static_cast<const unsigned char*>(row) + c.varying_length_offset, sizeof length);
        return !text || length < 0;
    }
    // A fixed-width value, character or binary, is never reported missing.
    return false;
}

const char* host_kind_name(const table_column& c) {
    switch (c.host_kind) {
        case HOST_KIND_NUMERIC: return "numeric";
        case HOST_KIND_VARYING: return "varchar";
        // Any kind other than numeric or varying is named char.
        default: return "char";
    }
}

std::string format_text(const table_column& c) {
    std::string name = c.format_name && c.format_name_length > 0
                           ? trimmed(c.format_name, static_cast<size_t>(c.format_name_length))
                           : std::string();
    // With no name and no width there is no format, so the result is empty. Otherwise the name is
    // followed by the width (if any), a point, and the decimals only when positive: $ with width
    // 10 and 0 decimals gives $10.
    if (name.empty() && c.format_width <= 0) return {};
    name += c.format_width > 0 ? std::to_string(c.format_width) : "";
    name += ".";
    if (c.format_decimals > 0) name += std::to_string(c.format_decimals);
    return name;
}
