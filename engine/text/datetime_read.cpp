// Fetched ODBC date, time and timestamp structures to host values.
#include "engine/text/datetime_memo.h"
#include "engine/text/datetime_parts.h"
#include "engine/text/text_datetime.h"
#include "host/module_globals.h"

using dt_parts::missing;

// Passes a null memo, so every call asks the host for its day's date; a read loop that wants the
// memo calls the four-argument form from datetime_memo.h instead.
int32_t dt_from_odbc_timestamp(const odbc_timestamp* ts, double* out, int32_t kind) {
    return dt_from_odbc_timestamp(ts, out, kind, nullptr);
}

int32_t dt_from_odbc_date(const odbc_date* d, double* out, int32_t kind) {
    return dt_from_odbc_date(d, out, kind, nullptr);
}

// Only kind DT_TIME is accepted. The nanosecond fraction is added only when fraction_flag is
// DT_FRACTION_TIME2, so a plain time structure is read for its three fields alone.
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
    // A missing sum returns 1 and leaves *out untouched.
    if (missing(value)) return 1;
    *out = value;
    return 0;
}
