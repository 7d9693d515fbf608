// The one reader of ISO date, time and datetime text: what a driver that
// cannot be trusted with the structures hands over as text, and what a CSV
// field holds. It only reads the parts; whether the day is one of the
// host's calendar is the caller's question (host/host_calendar.h). Nothing
// here allocates or needs the host, so the zor command reads with it too.
#pragma once
#include <cstddef>
#include <cstdint>

struct iso_datetime {
    int64_t year = 0;  // astronomical: 1 BC is 0, 44 BC is -43
    int32_t month = 0;
    int32_t day = 0;
    int64_t seconds = 0;  // whole seconds of the day; a TIME may hold more than a day
    int32_t nanos = 0;
    bool has_date = false;
    bool has_time = false;
};

enum class iso_text : uint8_t {
    value,     // parts read (their ranges checked: month 1-12, day 1-31, minutes and seconds 0-59)
    infinite,  // "infinity", "-infinity", "+infinity", any case
    not_iso,   // anything else
};

// Reads [date][blank or 'T'][time] with blanks and terminating zeros after
// it ignored. A date is [-]YYYY...-MM-DD with four or more year digits and
// an optional " BC"; a time H[H...]:MM[:SS[.fraction]], at most four hour
// digits (a datetime's hour is below 24); digits of a fraction past the
// ninth are dropped (cut at the nanosecond).
enum class iso_shape : uint8_t {
    date,      // a date alone
    time,      // a time, a date in front of it allowed (a data source that keeps times as text)
    datetime,  // a date, a time after it allowed
};
iso_text iso_datetime_read(const char* text, size_t length, iso_shape shape, iso_datetime* out);
// The same for a text that must be one value of the shape as it stands, of
// a data source that keeps any value in any column: no blanks around it,
// no era and no infinity; a time with no date in front (a datetime in a
// TIME column is no time) and a date with no time after it.
iso_text iso_datetime_read_whole(const char* text, size_t length, iso_shape shape, iso_datetime* out);
