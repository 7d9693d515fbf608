// Host values as ISO text in the DBMS encoding: year, month and day through
// DRAVELLO's digit table, the time through the engine's time format.
#include "engine/text/datetime_parts.h"
#include "engine/text/text_datetime.h"
#include "engine/text/text_padded.h"
#include "host/dravello.h"
#include "host/module_globals.h"

using dt_parts::missing;

namespace {

constexpr int32_t ISO_MOST_DIGITS = 9;
constexpr int32_t ISO_TIME_DIGITS = 7;
constexpr int32_t ISO_TIME_WIDTH = 16;
constexpr int32_t DATE_BYTES = 10;
constexpr int32_t TIME_AT = 11;
// Seconds of a year: a value of at least this size, taken as days, lies tens
// of thousands of years from any calendar, so it can only be a datetime.
constexpr double DATETIME_ONLY = 366.0 * 86400.0;

// A number written right-aligned into a field of the template, whose zeros
// stay in front: 999 in a year field is 0999. A number wider than the field
// answers the writer's status.
int32_t put_number(int32_t value, char* field, int32_t width, const char* digits) {
    char text[4];
    int32_t length = width;
    const int32_t rc = text_put_int(value, text, &length, digits);
    if (rc != 0) return rc;
    std::memcpy(field + width - length, text, static_cast<size_t>(length));
    return 0;
}

int32_t put_date(const char* digits, int32_t year, int32_t month, int32_t day, char* out) {
    std::memcpy(out, "0000-00-00", DATE_BYTES);
    int32_t rc = put_number(year, out, 4, digits);
    if (rc == 0) rc = put_number(month, out + 5, 2, digits);
    if (rc == 0) rc = put_number(day, out + 8, 2, digits);
    return rc;
}

// The time format writes hours below 10 with a leading blank.
int32_t put_time(const host_vector* hv, const dbms_vector* vector, double seconds, int32_t width,
                 int32_t digits, char* out) {
    const int32_t rc = host_call<svc::double_to_text>(hv, seconds, width, digits, eng_time_format(vector), out);
    if (rc == 0 && out[0] == ' ') out[0] = '0';
    return rc;
}

}  // namespace

int32_t dt_to_iso_datetime(const dbms_vector* vector, double value, int32_t kind, int32_t decimals, char* out) {
    const host_vector* hv = module_host();
    if (!hv || !vector || !out || decimals < 0 || decimals > ISO_MOST_DIGITS) return 1;
    dt_parts::stamp s;
    if (dt_parts::stamp_of(hv, value, kind, decimals, &s) != 0) return 1;
    std::memcpy(out, "0000-00-00 00:00:00", 19);
    int32_t rc = put_date(eng_digit_chars(vector), s.year, s.month, s.day, out);
    if (rc == 0)
        rc = put_time(hv, vector, dt_parts::seconds_of_day(s.clock, decimals), decimals == 0 ? 8 : decimals + 9,
                      decimals, out + TIME_AT);
    return rc;
}

int32_t dt_to_iso_date_or_time(const dbms_vector* vector, double value, int32_t kind, int32_t /*decimals*/,
                               char* out, int32_t target) {
    const host_vector* hv = module_host();
    if (!hv || !vector || !out) return 1;
    bool cut = false;
    if (kind == DT_DATETIME) {
        const dt_parts::day_and_time parts = dt_parts::split_by_kind(hv, value, kind);
        value = target == DT_TARGET_DATE ? parts.date : parts.time;
        kind = target == DT_TARGET_DATE ? DT_DATE : DT_TIME;
        cut = true;
    }
    if (missing(value)) return 1;
    int32_t rc;
    if (kind == DT_DATE) {
        double date = host_call<svc::date_check>(hv, value);
        if (missing(date) && std::fabs(value) >= DATETIME_ONLY) {
            // A datetime given a date format: its date part is written. A
            // value a date could be, only outside the calendar, is no
            // datetime: it is invalid, as the insert takes it.
            date = host_call<svc::date_check>(hv, host_call<svc::datepart>(hv, std::floor(value)));
            cut = true;
        }
        int32_t year, month, day;
        if (missing(date) || host_call<svc::date_split>(hv, date, &year, &month, &day) != 0) return 1;
        rc = put_date(eng_digit_chars(vector), year, month, day, out);
    } else {
        // Rounded to the seven digits written; a time of day has no date to
        // carry a rounding past midnight into, so it starts the day again.
        dt_parts::clock_reading c;
        if (!dt_parts::read_clock(hv, value + dt_parts::k_half_unit[ISO_TIME_DIGITS], ISO_TIME_DIGITS, &c)) return 1;
        c.days = 0;
        std::memcpy(out, "00:00:00", 8);
        rc = put_time(hv, vector, dt_parts::seconds_of_day(c, ISO_TIME_DIGITS), ISO_TIME_WIDTH, ISO_TIME_DIGITS, out);
    }
    if (rc == 0 && cut) rc = DT_DATETIME_CUT;
    return rc;
}
