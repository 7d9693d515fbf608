/*
 * Formats values as the host's WHERE-clause constants and turns host day and second counts into
 * ISO text. Each function works alone on its argument.
 */
#include "tests/support/host_constants.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace testenv {
namespace {

constexpr const char* MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

std::string host_text_constant(const std::string& text) {
    std::string out = "'";
    // For example, O'Brien becomes 'O''Brien'.
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string host_number_text(double v) {
    // Formats the magnitude and prefixes "-", so -0.0 gives "-0".
    if (std::signbit(v)) return "-" + host_number_text(-v);
    char text[40];
    // Whole values below 1e15 print as plain digits (42.0 gives "42"). Other values use to_chars'
    // shortest form, so 0.1 gives "0.1" and 1e15 gives "1e+15".
    if (std::floor(v) == v && v < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", v);
        return text;
    }
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string host_date_text(const std::string& iso) {
    const size_t year_digits = iso.find('-');
    // The year must be four or five digits followed by "-mm-dd"; otherwise the result is empty.
    if ((year_digits != 4 && year_digits != 5) || iso.size() < year_digits + 6 || iso[year_digits + 3] != '-') return {};
    const int month = std::stoi(iso.substr(year_digits + 1, 2));
    if (month < 1 || month > 12) return {};
    // For example, "2024-03-15" gives "15MAR2024".
    return iso.substr(year_digits + 4, 2) + MONTHS[month - 1] + iso.substr(0, year_digits);
}

std::string iso_date_of_days(double days) {
    // The floor sends fractional days to the day they fall in. Day 0 gives z = 715815 and traces
    // to y 1960, m 1, d 1.
    const long z = std::lround(std::floor(days)) - 3653 + 719468;  // days since 0000-03-01
    // Subtracting before the division floors negative z into the previous 400-year era.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
    return text;
}

std::string clock_text_of_seconds(double seconds) {
    const long whole = static_cast<long>(std::floor(seconds));
    // For example, 3661.5 gives whole 3661 and micros 500000, so "01:01:01.500000".
    const long micros = std::lround((seconds - static_cast<double>(whole)) * 1e6);
    char text[96];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%06ld", whole / 3600, whole / 60 % 60, whole % 60, micros);
    return text;
}

}  // namespace testenv
