// Fetched date and timestamp structures to host values with a column's memo
// of its last day: what a read makes of every date it delivers, so inline,
// where the read's own code can fold it into its loop. The host's calendar
// answers every question of the calendar; the memo only spares asking it
// again for a day it answered.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/text/datetime_parts.h"
#include "engine/text/text_datetime.h"
#include "host/module_globals.h"

// The host's date of the last year, month and day a column converted. Rows
// read in order meet the same day again and again (every timestamp of one
// day), and the host's date of a day does not change, so a read asks the
// host once per day, not once per value. Only valid dates are kept.
struct dt_day_memo {
    uint64_t key = UINT64_MAX;  // year, month and day of `date`; no structure packs to this
    double date = 0;
    // The datetime at which the next day begins, once a timestamp of the day
    // needed it (a date's never does).
    bool has_next_day = false;
    double next_day = 0;
};

namespace dt_memo {

// A year below 100 is never widened to a century: it is taken as invalid.
inline constexpr int32_t FIRST_FULL_YEAR = 100;

// The host's date of a structure's year, month and day; missing when invalid.
inline double date_of(const host_vector* hv, int32_t year, int32_t month, int32_t day) {
    if (year < FIRST_FULL_YEAR) return NAN;
    return host_call<svc::mdy>(hv, month, day, year);
}

inline double memo_date_of(const host_vector* hv, int16_t year, uint16_t month, uint16_t day, dt_day_memo* memo) {
    if (!memo) return date_of(hv, year, month, day);
    const uint64_t key = uint64_t{static_cast<uint16_t>(year)} << 32 | uint64_t{month} << 16 | day;
    if (key == memo->key) return memo->date;
    const double date = date_of(hv, year, month, day);
    if (!dt_parts::missing(date)) {
        memo->key = key;
        memo->date = date;
        memo->has_next_day = false;
    }
    return date;
}

// The datetime at which the day after `date` begins; with a memo that
// memo_date_of has just made hold `date`, asked of the host once per day.
inline double next_day_of(const host_vector* hv, double date, dt_day_memo* memo) {
    if (!memo) return host_call<svc::dhms>(hv, date + 1, 0.0, 0.0, 0.0);
    if (!memo->has_next_day) {
        memo->next_day = host_call<svc::dhms>(hv, date + 1, 0.0, 0.0, 0.0);
        memo->has_next_day = true;
    }
    return memo->next_day;
}

}  // namespace dt_memo

// As dt_from_odbc_timestamp and dt_from_odbc_date, with the column's memo
// (null: none).
[[gnu::always_inline]] inline int32_t dt_from_odbc_timestamp(const odbc_timestamp* ts, double* out, int32_t kind,
                                                              dt_day_memo* memo) {
    const host_vector* hv = module_host();
    if (!hv || !ts || !out) return 1;
    const double date = dt_memo::memo_date_of(hv, ts->year, ts->month, ts->day, memo);
    if (dt_parts::missing(date)) return 1;
    double datetime = host_call<svc::dhms>(hv, date, static_cast<double>(ts->hour),
                                           static_cast<double>(ts->minute), ts->second + ts->fraction / 1e9);
    if (dt_parts::missing(datetime)) return 1;
    // A double far from 1960 holds a second's fraction to a few digits: a
    // time just before midnight would round into the next day (9999-12-31
    // into the year 10000). The day keeps its largest value instead.
    datetime = dt_parts::within_day(dt_memo::next_day_of(hv, date, memo), datetime);
    if (kind == DT_DATETIME) *out = datetime;
    else if (kind == DT_TIME) *out = host_call<svc::timepart>(hv, datetime);
    else *out = date;
    return 0;
}

[[gnu::always_inline]] inline int32_t dt_from_odbc_date(const odbc_date* d, double* out, int32_t kind,
                                                         dt_day_memo* memo) {
    const host_vector* hv = module_host();
    if (!hv || !d || !out || (kind != DT_DATE && kind != DT_DATETIME)) return 1;
    const double date = dt_memo::memo_date_of(hv, d->year, d->month, d->day, memo);
    if (dt_parts::missing(date)) return 1;
    *out = kind == DT_DATE ? date : host_call<svc::dhms>(hv, date, 0.0, 0.0, 0.0);
    return 0;
}
