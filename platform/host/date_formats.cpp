// The host formats the system writes values through: "TIME" (seconds as
// h:mm:ss with an optional fraction), "YYMMDD" (yyyy-mm-dd, or yy-mm-dd at
// width 8) and "YYMMDDn" (yyyymmdd, or yymmdd at width 6). A field is
// right-aligned in exactly its width; a text that does not fit fills it
// with '*' and answers NUM_TOO_WIDE; the missing value writes '.'.
// Nothing here allocates: the writers run once per value.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

enum : int32_t { FORMAT_TIME = 1, FORMAT_YYMMDD = 2, FORMAT_YYMMDDN = 3 };

struct known_format {
    const char* name;
    int32_t handle;
};
constexpr known_format k_formats[] = {{"TIME", FORMAT_TIME}, {"YYMMDD", FORMAT_YYMMDD}, {"YYMMDDN", FORMAT_YYMMDDN}};

constexpr int32_t MAX_WIDTH = 64;
constexpr int32_t MAX_DECIMALS = 9;
// Longest text the writers build: a sign, 15 hour digits, ":mm:ss", a point and 9 digits.
constexpr int TEXT_BYTES = 40;
constexpr double k_pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

int32_t format_handle_service(const char* name, int32_t name_len, int32_t* handle) {
    if (!name || name_len < 0 || !handle) return HOST_EBADARG;
    for (const known_format& f : k_formats) {
        if (std::strlen(f.name) == static_cast<size_t>(name_len) &&
            strncasecmp(f.name, name, static_cast<size_t>(name_len)) == 0) {
            *handle = f.handle;
            return 0;
        }
    }
    return HOST_ENOTFOUND;
}

// Writes value's decimal digits, at least min_digits of them, ending at end;
// returns where they begin.
char* digits_before(char* end, uint64_t value, int min_digits) {
    int written = 0;
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++written;
    } while (value != 0 || written < min_digits);
    return end;
}

int32_t put_field(const char* text, int32_t length, int32_t width, char* output) {
    if (length > width) {
        std::memset(output, '*', static_cast<size_t>(width));
        return NUM_TOO_WIDE;
    }
    std::memset(output, ' ', static_cast<size_t>(width - length));
    std::memcpy(output + width - length, text, static_cast<size_t>(length));
    return 0;
}

// [-]h:mm:ss[.fff]: the magnitude rounded half up to the decimals, on the
// exact binary value (the whole seconds are split off first, so the fraction
// is exact). Returns the length, or -1 beyond what a field can show.
int32_t time_text(double value, int32_t decimals, char (&text)[TEXT_BYTES]) {
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15) return -1;
    double whole = std::floor(magnitude);
    double units = std::floor((magnitude - whole) * k_pow10[decimals] + 0.5);
    if (units >= k_pow10[decimals]) {
        whole += 1;
        units -= k_pow10[decimals];
    }
    const auto seconds = static_cast<uint64_t>(whole);
    char* end = text + TEXT_BYTES;
    char* at = end;
    if (decimals > 0) {
        at = digits_before(at, static_cast<uint64_t>(units), decimals);
        *--at = '.';
    }
    at = digits_before(at, seconds % 60, 2);
    *--at = ':';
    at = digits_before(at, seconds % 3600 / 60, 2);
    *--at = ':';
    at = digits_before(at, seconds / 3600, 1);
    if (negative) *--at = '-';
    const auto length = static_cast<int32_t>(end - at);
    std::memmove(text, at, static_cast<size_t>(length));
    return length;
}

// The date in one of the two YYMMDD forms; -1 for a width the form lacks,
// -2 for a date the host cannot represent or a year beyond four digits.
int32_t date_text(double date, int32_t width, bool separated, char (&text)[TEXT_BYTES]) {
    const bool short_year = separated ? width == 8 : width == 6;
    if (!short_year && width != (separated ? 10 : 8)) return -1;
    int32_t year, month, day;
    if (host_call<svc::date_split>(standin::host(), date, &year, &month, &day) != 0 || year > 9999) return -2;
    char* end = text + TEXT_BYTES;
    char* at = digits_before(end, static_cast<uint64_t>(day), 2);
    if (separated) *--at = '-';
    at = digits_before(at, static_cast<uint64_t>(month), 2);
    if (separated) *--at = '-';
    at = digits_before(at, static_cast<uint64_t>(short_year ? year % 100 : year), short_year ? 2 : 4);
    const auto length = static_cast<int32_t>(end - at);
    std::memmove(text, at, static_cast<size_t>(length));
    return length;
}

int32_t double_to_text_service(double value, int32_t width, int32_t decimals, int32_t format, char* output) {
    if (!output || width < 1 || width > MAX_WIDTH || decimals < 0 || decimals > MAX_DECIMALS) return HOST_EBADARG;
    if (format != FORMAT_TIME && format != FORMAT_YYMMDD && format != FORMAT_YYMMDDN) return HOST_EBADARG;
    if (!std::isfinite(value)) return put_field(".", 1, width, output);
    char text[TEXT_BYTES];
    int32_t length = format == FORMAT_TIME ? time_text(value, decimals, text)
                                           : date_text(value, width, format == FORMAT_YYMMDD, text);
    if (length == -1 && format != FORMAT_TIME) return HOST_EBADARG;
    if (length < 0) length = width + 1;  // shown as a field that does not fit
    return put_field(text, length, width, output);
}

}  // namespace

int32_t writer_format_handle(const std::string& upper_name) {
    for (const known_format& f : k_formats)
        if (upper_name == f.name) return f.handle;
    return 0;
}

void date_formats_start() {
    serve<svc::double_to_text>(&double_to_text_service);
    serve<svc::format_handle>(&format_handle_service);
}

}  // namespace standin::detail
