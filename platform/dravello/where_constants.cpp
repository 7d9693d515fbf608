/*
 * Reads the text of a date, time or datetime constant into the host's number for it. A date is a
 * count of days, a time is seconds, and a datetime is the date's days times 86400 plus the clock's
 * seconds. date_of checks the ddMONyyyy shape and asks the host calendar whether the day exists.
 * time_of splits on colons and bounds each field. The three public readers combine them and turn
 * each kind of failure into its own message. Each message quotes the text through shown, which
 * caps its length and doubles apostrophes so it reads as written.
 */
#include "platform/dravello/where_constants.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>

#include "host/host_calendar.h"

namespace where {
namespace {

// Compared without regard to case with the three letters after the day, so 01jan2020 and 01Jan2020
// both give month 1. Index m gives month m+1.
constexpr const char* MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// A longer constant is cut at this byte count, backed up to the start of a UTF-8 character.
constexpr size_t SHOWN_BYTES = 60;     // of a constant named in a message
// Nine digits keep number_of's int32 sum below 1,000,000,000, well under the int32 limit.
constexpr size_t MOST_HOUR_DIGITS = 9;  // more hours than any time the host writes

// False for an empty view, so an absent field, such as the hours of ':30', is refused rather than
// read as 0.
bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Has no sign or overflow check: callers first confirm digits and bound the length (two for a day,
// at most five for a year).
int32_t number_of(std::string_view s) {
    int32_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// The constant as it is written, its apostrophes doubled; a long one cut
// (at a character's start).
std::string shown(std::string_view text, const char* suffix) {
    bool cut = false;
    if (text.size() > SHOWN_BYTES) {
        // Steps back over continuation bytes (10xxxxxx). If byte 60 continues a character that
        // began at byte 59, end becomes 59.
        size_t end = SHOWN_BYTES;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    // The suffix (d, t or dt) follows the closing quote, as in '01JAN2020'd.
    return out + (cut ? "...'" : "'") + suffix;
}

// no_day is the right form naming a day the calendar lacks; it gets its own message, apart from
// shape.
enum class reading { ok, shape, no_day };

// ddMONyyyy or ddMONyyyyy.
reading date_of(std::string_view t, double* days) {
    // Nine bytes for a four-digit year (01JAN2020), ten for a five-digit one (01JAN20000).
    if (t.size() != 9 && t.size() != 10) return reading::shape;
    // The day must be two digits, and everything from byte 5 on is the year.
    if (!digits(t.substr(0, 2)) || !digits(t.substr(5))) return reading::shape;
    int32_t month = 0;
    for (int32_t m = 0; m < 12 && month == 0; ++m)
        if (strncasecmp(t.data() + 2, MONTHS[m], 3) == 0) month = m + 1;
    if (month == 0) return reading::shape;
    const int32_t day = number_of(t.substr(0, 2)), year = number_of(t.substr(5));
    // A well-formed but absent day, such as 30FEB2020, is reported as no_day.
    if (!host_calendar_holds(year, month, day)) return reading::no_day;
    *days = static_cast<double>(host_calendar_days(year, month, day));
    return reading::ok;
}

// h:mm, h:mm:ss or h:mm:ss.f..., minutes and seconds below 60; a time of
// day (of a datetime) below 24 hours.
bool time_of(std::string_view t, double* seconds, bool of_day = false) {
    // Example: 10:30:00.5 gives hours 10, minutes 30 and secs 00.5, so 36000 + 1800 + 0.5 =
    // 37800.5.
    const size_t first = t.find(':');
    if (first == std::string_view::npos) return false;
    const std::string_view hours = t.substr(0, first);
    std::string_view rest = t.substr(first + 1);
    const size_t second = rest.find(':');
    const std::string_view minutes = rest.substr(0, second);
    // Without a second colon secs stays empty, so h:mm reads with zero seconds.
    std::string_view secs = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    if (!digits(hours) || hours.size() > MOST_HOUR_DIGITS || !digits(minutes) || minutes.size() > 2) return false;
    if (second != std::string_view::npos) {
        const size_t point = secs.find('.');
        const std::string_view whole = secs.substr(0, point);
        if (!digits(whole) || whole.size() > 2) return false;
        // A point needs at least one digit after it, so '10:30:00.' fails.
        if (point != std::string_view::npos && !digits(secs.substr(point + 1))) return false;
    }
    double s = 0;
    // from_chars reads the whole seconds field with its fraction, so 05.25 becomes 5.25.
    if (!secs.empty() && std::from_chars(secs.data(), secs.data() + secs.size(), s).ec != std::errc()) return false;
    const int32_t m = number_of(minutes);
    // Seconds of 60 or more fail. Hours above 23 fail only for a datetime's clock, so a plain time
    // such as 100:00 is accepted.
    if (m > 59 || !(s < 60) || (of_day && number_of(hours) > 23)) return false;
    *seconds = number_of(hours) * 3600.0 + m * 60.0 + s;
    return true;
}

std::string no_day(std::string_view text, const char* kind, const char* suffix) {
    return "the " + std::string(kind) + " constant " + shown(text, suffix) +
           " names no day of the host's calendar (01JAN1582 to 31DEC20000)";
}

}  // namespace

// A shape failure falls out of the switch to the form message.
bool read_date_constant(std::string_view text, double* days, std::string* error) {
    switch (date_of(text, days)) {
        case reading::ok: return true;
        case reading::no_day: *error = no_day(text, "date", "d"); return false;
        case reading::shape: break;
    }
    *error = "the date constant " + shown(text, "d") + " is not ddMONyyyy (a year of four or five digits)";
    return false;
}

bool read_time_constant(std::string_view text, double* seconds, std::string* error) {
    if (time_of(text, seconds)) return true;
    *error = "the time constant " + shown(text, "t") + " is not hh:mm:ss (minutes and seconds below 60)";
    return false;
}

bool read_datetime_constant(std::string_view text, double* seconds, std::string* error) {
    const size_t colon = text.find(':');
    double days = 0, clock = 0;
    // The first colon ends the date: 01JAN2020:10:30:00 splits into 01JAN2020 and 10:30:00. With
    // no colon the text is a shape failure, and the && below keeps time_of from reading past npos.
    const reading date = colon == std::string_view::npos ? reading::shape : date_of(text.substr(0, colon), &days);
    if (date == reading::ok && time_of(text.substr(colon + 1), &clock, true)) {
        *seconds = days * 86400.0 + clock;
        return true;
    }
    // A calendar miss is named as such even when the clock part is also wrong.
    if (date == reading::no_day) *error = no_day(text, "datetime", "dt");
    else *error = "the datetime constant " + shown(text, "dt") + " is not ddMONyyyy:hh:mm:ss (hours below 24)";
    return false;
}

}  // namespace where
