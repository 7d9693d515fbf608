/*
 * Checks a value before it is sent: a driver fact decides whether dates past 9999 are refused, the
 * converted date or timestamp slot is tested, and the refusing status names the column.
 */
#include "engine/write/value_range.h"

#include "engine/core/driver_facts.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"

namespace {
constexpr int32_t LAST_FOUR_DIGIT_YEAR = 9999;
}  // namespace

bool refuses_dates_past_9999(const dbms_info* info) {
    return driver_has(info, driver_fact::writes_zero_date_past_9999);
}

bool date_past_9999(int32_t sql_type, const char* slot) {
    // Year 10000 is refused and 9999 passes; any other SQL type, TIME included, is never past
    // 9999.
    if (sql_type == sqlt::DATE) return reinterpret_cast<const odbc_date*>(slot)->year > LAST_FOUR_DIGIT_YEAR;
    if (sql_type == sqlt::TIMESTAMP) return reinterpret_cast<const odbc_timestamp*>(slot)->year > LAST_FOUR_DIGIT_YEAR;
    return false;
}

int32_t refuse_column_value(const host_vector* hv, const column_record& r, int32_t status) {
    host_call<svc::set_msg_params>(hv, 1, r.name.text, r.name.length);
    return status;
}
