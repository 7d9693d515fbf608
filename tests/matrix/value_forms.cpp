/*
 * Reads a value's text, as a client or zor prints it, into the value_of fields for its kind, and
 * prints a value_of back for failure messages. read_value trims and lowers the text, then parses
 * numbers with strtod, dates and datetimes with read_day and read_clock, times with read_clock and
 * binary with unhex. shown reverses this with day_text, clock_text and a hex writer. Both
 * directions count days from 1960-01-01, through days_from_civil and its inverse in day_text.
 */
#include "tests/matrix/value_forms.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace matrix {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips blanks, tabs and carriage returns from the end, but only blanks from the start.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}

// False when the span runs past the end, so callers can test a fixed-width field without checking
// the length first; a zero count is true.
bool digits(const std::string& s, size_t from, size_t count) {
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// [-]hh+:mm:ss[.f] from `at`; the microseconds and where it ended.
bool read_clock(const std::string& s, size_t at, int64_t* micros, size_t* end) {
    bool negative = false;
    if (at < s.size() && s[at] == '-') negative = true, ++at;
    size_t colon = s.find(':', at);
    // The hours need at least one digit and have no upper bound, so 838:59:59 reads.
    if (colon == std::string::npos || colon == at || !digits(s, at, colon - at)) return false;
    const int64_t hours = std::stoll(s.substr(at, colon - at));
    // Needs the five characters mm:ss after the colon before any of their digits are read.
    if (colon + 6 > s.size() || !digits(s, colon + 1, 2) || s[colon + 3] != ':' || !digits(s, colon + 4, 2))
        return false;
    const int64_t minutes = std::stoll(s.substr(colon + 1, 2)), seconds = std::stoll(s.substr(colon + 4, 2));
    size_t i = colon + 6;
    int64_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int count = 0;
        bool round_up = false;
        // Keeps six digits as microseconds and lets the seventh round: .1234565 gives 123456 plus
        // one, 123457; any later digits are skipped.
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            if (count < 6) fraction = fraction * 10 + (s[i] - '0');
            else if (count == 6) round_up = s[i] >= '5';
            ++count, ++i;
        }
        // Pads a short fraction to microseconds: .5 becomes 500000.
        for (; count < 6; ++count) fraction *= 10;
        if (round_up) ++fraction;
    }
    // Ranges are checked only after parsing, so 10:60:00 fails here; the sign applies to the whole
    // sum: -01:02:03.5 gives -3723500000.
    if (minutes > 59 || seconds > 59) return false;
    *micros = (((hours * 60 + minutes) * 60 + seconds) * 1000000 + fraction) * (negative ? -1 : 1);
    *end = i;
    return true;
}

// Y+-MM-DD[ BC] from the start; the days and where it ended.
bool read_day(const std::string& s, int64_t* days, size_t* end, bool* zero) {
    // The search starts at the second character so the year has at least one character; the digits
    // check then requires it to be all digits.
    size_t dash = s.find('-', 1);
    if (dash == std::string::npos || dash + 6 > s.size() || !digits(s, 0, dash) || !digits(s, dash + 1, 2) ||
        s[dash + 3] != '-' || !digits(s, dash + 4, 2))
        return false;
    int64_t year = std::stoll(s.substr(0, dash));
    const unsigned month = static_cast<unsigned>(std::stoul(s.substr(dash + 1, 2)));
    const unsigned day = static_cast<unsigned>(std::stoul(s.substr(dash + 4, 2)));
    *zero = month == 0 || day == 0;
    const bool all_zero = *zero && year == 0 && month == 0 && day == 0;
    if (!*zero && (month > 12 || day > 31)) return false;
    // A day no calendar has (2021-02-30) is no date.
    if (!*zero && day > 28) {
        // Only days above 28 can overflow a month: 2021-02-30 gives the first of February plus 29,
        // which reaches the first of March and fails.
        const int64_t next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
        if (days_from_civil(year, month, 1) + day - 1 >= next) return false;
    }
    *end = dash + 6;
    // A " bc" anywhere in the text turns the year into numbering where 1 BC is year 0: 0044 bc
    // gives -43.
    if (s.find(" bc") != std::string::npos) year = 1 - year;
    *days = *zero ? (all_zero ? 0 : -1) : days_from_civil(year, month, day);
    return true;
}

const char* hex_digits = "0123456789abcdef";

bool unhex(const std::string& hex, std::string* out) {
    out->clear();
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const char* a = std::strchr(hex_digits, std::tolower(static_cast<unsigned char>(hex[i])));
        const char* b = std::strchr(hex_digits, std::tolower(static_cast<unsigned char>(hex[i + 1])));
        // strchr finds the terminating NUL when the byte is zero, so the !*a and !*b tests reject
        // that byte as a hex digit.
        if (!a || !b || !*a || !*b) return false;
        *out += static_cast<char>((a - hex_digits) * 16 + (b - hex_digits));
    }
    return true;
}

std::string two(int64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "%02lld", static_cast<long long>(v));
    return t;
}

// Shifts the 1960 count to days since 0000-03-01, splits it into 400-year eras of 146097 days and
// recovers year, month and day; day -1 prints 1959-12-31.
std::string day_text(int64_t days) {
    // civil_from_days (H. Hinnant), from 1960-01-01.
    int64_t z = days + days_from_civil(1970, 1, 1) * -1 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // The month count starts at March, so January and February belong to the next year.
    if (m <= 2) ++y;
    char t[64];
    std::snprintf(t, sizeof t, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return t;
}

// Hours print with at least two digits and no upper bound, and the fraction drops trailing zeros:
// 500000 microseconds print as .5.
std::string clock_text(int64_t micros) {
    std::string sign = micros < 0 ? "-" : "";
    if (micros < 0) micros = -micros;
    const int64_t seconds = micros / 1000000, fraction = micros % 1000000;
    std::string out = sign + two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    if (fraction) {
        char f[16];
        std::snprintf(f, sizeof f, ".%06lld", static_cast<long long>(fraction));
        std::string t = f;
        while (t.back() == '0') t.pop_back();
        out += t;
    }
    return out;
}

}  // namespace

// Moving January and February to the end of the previous year puts any leap day last, so the
// day-of-year formula needs no leap test; 1960-01-01 gives 0.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1960-01-01 is day 3653 before 1970-01-01 (day 719468 of the era count).
    return era * 146097 + doe - 719468 + 3653;
}

value_of read_value(kind k, const std::optional<std::string>& text) {
    value_of v;
    // No text means NULL: the default value_of has null set and nothing else.
    if (!text) return v;
    v.null = false;
    const std::string t = *text;
    // Comparisons use the trimmed, lower-case word; text columns keep the untouched original
    // below.
    const std::string word = lower(trimmed(t));
    switch (k) {
        case kind::boolean:
            if (word == "true" || word == "t") return v.number = 1, v;
            if (word == "false" || word == "f") return v.number = 0, v;
            // A boolean that is neither word reads as a number, so 1 and 0 are taken too.
            [[fallthrough]];
        case kind::integer:
        case kind::exact:
        case kind::floating: {
            if (word == "infinity" || word == "inf") return v.special = "infinity", v;
            if (word == "-infinity" || word == "-inf") return v.special = "-infinity", v;
            if (word == "nan") return v.special = "nan", v;
            char* end = nullptr;
            v.bytes = word;  // the decimal as shown, for exact columns
            // strtod must consume the whole word: 12abc is malformed, and 1e400 overflows to
            // infinity and is marked special below.
            v.number = std::strtod(word.c_str(), &end);
            v.malformed = word.empty() || *end != '\0';
            v.real_storage = word.find_first_of(".e") != std::string::npos;
            if (std::isinf(v.number)) v.special = v.number > 0 ? "infinity" : "-infinity";
            return v;
        }
        case kind::date:
        case kind::datetime: {
            if (word == "infinity") return v.special = "infinity", v;
            if (word == "-infinity") return v.special = "-infinity", v;
            size_t end = 0;
            bool zero = false;
            if (!read_day(word, &v.days, &end, &zero)) return v.malformed = true, v;
            if (zero) v.special = "zero date";
            int64_t clock = 0;
            size_t clock_end = end;
            // The date may be followed by a blank or by T, lowered to t, and a clock.
            if (end < word.size() && (word[end] == ' ' || word[end] == 't')) {
                // A clock that fails to read or is negative makes a datetime malformed, while a
                // date only counts the rest as trailing text unless it is " bc".
                if (!read_clock(word, end + 1, &clock, &clock_end) || clock < 0) {
                    if (k == kind::date) return v.trailing = word.substr(end) != " bc", v;
                    return v.malformed = true, v;
                }
            }
            v.trailing = clock_end < word.size() && word.substr(clock_end) != " bc";
            // A date column of another source may show midnight after it.
            if (k == kind::date) return v;
            // Combines into microseconds from 1960-01-01: day 1 at 00:00:01 gives 86401000000.
            v.micros = v.days * 86400 * int64_t(1000000) + clock;
            return v;
        }
        case kind::time: {
            size_t end = 0;
            if (!read_clock(word, 0, &v.micros, &end)) v.malformed = true;
            v.trailing = !v.malformed && end < word.size();
            return v;
        }
        case kind::binary:
            // Unhexed from the trimmed original, which unhex lowers itself.
            if (!unhex(trimmed(t), &v.bytes)) v.malformed = true;
            return v;
        case kind::uuid: v.bytes = word; return v;
        case kind::text: v.bytes = t; return v;
    }
    return v;
}

// Null, malformed and special values print their marker before any kind-specific form.
std::string shown(kind k, const value_of& v) {
    if (v.null) return "NULL";
    if (v.malformed) return "(malformed)";
    if (!v.special.empty()) return v.special;
    switch (k) {
        case kind::boolean:
        case kind::integer:
        case kind::exact:
        case kind::floating: {
            char t[64];
            // %.17g keeps enough digits for the double to read back unchanged.
            std::snprintf(t, sizeof t, "%.17g", v.number);
            return t;
        }
        case kind::date: return day_text(v.days);
        case kind::datetime: {
            int64_t days = v.micros / 86400000000;
            int64_t rest = v.micros % 86400000000;
            // Floor division, so a negative value lands on the day before: -1 microsecond prints
            // 1959-12-31T23:59:59.999999.
            if (rest < 0) rest += 86400000000, --days;
            return day_text(days) + "T" + clock_text(rest);
        }
        case kind::time: return clock_text(v.micros);
        case kind::binary: {
            std::string hex;
            for (unsigned char c : v.bytes) hex += std::string(1, hex_digits[c >> 4]) + hex_digits[c & 15];
            // Over 32 bytes the hex is cut to its first 60 digits and the byte count is added.
            return hex.size() > 64 ? hex.substr(0, 60) + "…(" + std::to_string(v.bytes.size()) + " bytes)" : hex;
        }
        default: {
            // Text, uuids and other kinds print quoted; over 60 bytes they are cut at whole UTF-8
            // characters within 40 bytes.
            if (v.bytes.size() <= 60) return "'" + v.bytes + "'";
            return "'" + v.bytes.substr(0, whole_characters_within(v.bytes, 40)) + "…' (" +
                   std::to_string(v.bytes.size()) + " bytes)";
        }
    }
}

size_t whole_characters_within(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace matrix
