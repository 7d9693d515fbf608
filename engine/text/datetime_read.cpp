// Fetched ODBC date, time and timestamp structures to host values.
#include "engine/text/datetime_parts.h"
#include "engine/text/text_datetime.h"
#include "host/module_globals.h"

using dt_parts::missing;

namespace {

// A year below 100 is never widened to a century: it is taken as invalid.
constexpr int32_t FIRST_FULL_YEAR = 100;

// The host's date of a structure's year, month and day; missing when invalid.
double date_of(const host_vector* hv, int32_t year, int32_t month, int32_t day) {
    if (year < FIRST_FULL_YEAR) return NAN;
    return host_call<svc::mdy>(hv, month, day, year);
}

// Inline: a read calls it for every date it delivers.
[[gnu::always_inline]] inline double memo_date_of(const host_vector* hv, int16_t year, uint16_t month, uint16_t day, dt_day_memo* memo) {
    if (!memo) return date_of(hv, year, month, day);
    const uint64_t key = uint64_t{static_cast<uint16_t>(year)} << 32 | uint64_t{month} << 16 | day;
    if (key == memo->key) return memo->date;
    const double date = date_of(hv, year, month, day);
    if (!missing(date)) {
        memo->key = key;
        memo->date = date;
    }
    return date;
}

}  // namespace

int32_t dt_from_odbc_timestamp(const odbc_timestamp* ts, double* out, int32_t kind, dt_day_memo* memo) {
    const host_vector* hv = module_host();
    if (!hv || !ts || !out) return 1;
    const double date = memo_date_of(hv, ts->year, ts->month, ts->day, memo);
    if (missing(date)) return 1;
    double datetime = host_call<svc::dhms>(hv, date, static_cast<double>(ts->hour),
                                           static_cast<double>(ts->minute), ts->second + ts->fraction / 1e9);
    if (missing(datetime)) return 1;
    // A double far from 1960 holds a second's fraction to a few digits: a
    // time just before midnight would round into the next day (9999-12-31
    // into the year 10000). The day keeps its largest value instead.
    datetime = dt_parts::within_day(hv, date, datetime);
    if (kind == DT_DATETIME) *out = datetime;
    else if (kind == DT_TIME) *out = host_call<svc::timepart>(hv, datetime);
    else *out = date;
    return 0;
}

int32_t dt_from_odbc_timestamp(const odbc_timestamp* ts, double* out, int32_t kind) {
    return dt_from_odbc_timestamp(ts, out, kind, nullptr);
}

int32_t dt_from_odbc_date(const odbc_date* d, double* out, int32_t kind, dt_day_memo* memo) {
    const host_vector* hv = module_host();
    if (!hv || !d || !out || (kind != DT_DATE && kind != DT_DATETIME)) return 1;
    const double date = memo_date_of(hv, d->year, d->month, d->day, memo);
    if (missing(date)) return 1;
    *out = kind == DT_DATE ? date : host_call<svc::dhms>(hv, date, 0.0, 0.0, 0.0);
    return 0;
}

int32_t dt_from_odbc_date(const odbc_date* d, double* out, int32_t kind) {
    return dt_from_odbc_date(d, out, kind, nullptr);
}

int32_t dt_from_odbc_time(const void* time, double* out, int32_t kind, int32_t fraction_flag) {
    const host_vector* hv = module_host();
    if (!hv || !time || !out || kind != DT_TIME) return 1;
    // The time2 structure begins with the same three fields.
    odbc_time t;
    std::memcpy(&t, time, sizeof t);
    double value = host_call<svc::hms>(hv, static_cast<double>(t.hour), static_cast<double>(t.minute),
                                       static_cast<double>(t.second));
    if (fraction_flag == DT_FRACTION_TIME2) {
        odbc_time2 t2;
        std::memcpy(&t2, time, sizeof t2);
        value += t2.fraction / 1e9;
    }
    if (missing(value)) return 1;
    *out = value;
    return 0;
}
