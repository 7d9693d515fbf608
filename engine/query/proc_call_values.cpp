/*
 * Measures and cuts parameter texts by character, and rewrites ISO date, time and datetime texts
 * into one fixed form. The three text helpers count UTF-8 lead bytes, where any byte of the form
 * 10xxxxxx is a continuation, and they count plain bytes when the session is not UTF-8.
 * proc_iso_input reads the text through iso_datetime_read, with the shape taken from the form. It
 * then writes the date, the time or both through the private formatters. proc_iso_output_part_zero
 * only looks at the month and day digits of the text.
 */
#include "engine/query/proc_call_values.h"

#include <cstdio>

#include "engine/text/datetime_text.h"

namespace {

bool continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

std::string two(int64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(v));
    return buffer;
}

std::string date_text(const iso_datetime& t) {
    // Years before 1 are written by their magnitude plus one: year 0 becomes 0001 and year -43
    // becomes 0044, and proc_iso_input adds the " BC".
    const int64_t year = t.year >= 1 ? t.year : 1 - t.year;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(year), t.month, t.day);
    return buffer;
}

std::string time_text(const iso_datetime& t) {
    // seconds counts from midnight, so 45296 becomes 12:34:56.
    std::string out = two(t.seconds / 3600) + ":" + two(t.seconds / 60 % 60) + ":" + two(t.seconds % 60);
    if (t.nanos > 0) {
        char digits[16];
        // Nanoseconds are written as nine digits with the trailing zeros dropped, so 120000000
        // becomes ".12".
        std::snprintf(digits, sizeof digits, "%09d", t.nanos);
        std::string f = digits;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

iso_shape shape_of(sp_form form) {
    return form == sp_form::date ? iso_shape::date : form == sp_form::time ? iso_shape::time : iso_shape::datetime;
}

}  // namespace

int64_t proc_text_characters(bool utf8, const char* text, int64_t length) {
    if (!utf8) return length;
    int64_t n = 0;
    for (int64_t i = 0; i < length; ++i) n += !continuation(text[i]);
    return n;
}

int64_t proc_text_prefix(bool utf8, const char* text, int64_t length, int64_t characters) {
    if (!utf8) return characters < length ? characters : length;
    int64_t seen = 0;
    for (int64_t i = 0; i < length; ++i) {
        if (continuation(text[i])) continue;
        // This returns the offset of the lead byte of the next character. For bytes 61 C3 A9 62
        // with characters = 2, it returns 3. A count past the text's end gives the whole length.
        if (seen == characters) return i;
        ++seen;
    }
    return length;
}

int64_t proc_text_whole(bool utf8, const char* text, int64_t length, int64_t limit) {
    const int64_t n = limit < length ? limit : length;
    if (!utf8 || n <= 0) return n;
    // The last character that begins before n: kept when it ends there too.
    int64_t lead = n - 1;
    while (lead > 0 && continuation(text[lead])) --lead;
    const auto b = static_cast<unsigned char>(text[lead]);
    // The width comes from the lead byte's high bits. For bytes 61 C3 A9 with limit 2, lead is 1
    // and the width is 2, and 1 + 2 > 2 gives 1.
    const int64_t width = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return lead + width <= n ? n : lead;
}

bool proc_iso_input(sp_form form, const char* text, int64_t length, std::string* out) {
    iso_datetime t;
    if (iso_datetime_read(text, static_cast<size_t>(length), shape_of(form), &t) != iso_text::value) return false;
    const bool bc = t.has_date && t.year < 1;
    if (form == sp_form::time) *out = time_text(t);
    else if (form == sp_form::date || !t.has_time) *out = date_text(t);
    else *out = date_text(t) + " " + time_text(t);
    if (bc && form != sp_form::time) *out += " BC";
    return true;
}

bool proc_iso_output_part_zero(sp_form form, const char* text, int64_t length) {
    if (form == sp_form::time) return false;
    // [-]YYYY...-MM-DD: the month and the day after the year's digits.
    int64_t i = length > 0 && text[0] == '-' ? 1 : 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
    // For "2021-00-15", i stops at 4, the dashes sit at 4 and 7, and month 00 returns true.
    if (i + 6 > length || text[i] != '-' || text[i + 3] != '-') return false;
    return (text[i + 1] == '0' && text[i + 2] == '0') || (text[i + 4] == '0' && text[i + 5] == '0');
}
