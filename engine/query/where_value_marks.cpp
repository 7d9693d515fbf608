#include "engine/query/where_value_marks.h"

#include "engine/core/dbms_value_facts.h"
#include "engine/core/driver_facts.h"
#include "engine/query/column_record.h"
#include "host/passdown.h"
#include "records/driver_records.h"

namespace {

// The significant digits a double holds for every value.
constexpr uint64_t DOUBLE_DIGITS = 15;

enum class number_kind { none, whole, decimal, floating, real };

number_kind kind_of(int16_t type, int16_t scale) {
    switch (type) {
        case 4: case 5: case -5: case -6: case -7: return number_kind::whole;
        case 2: case 3: return scale == 0 ? number_kind::whole : number_kind::decimal;
        case 6: case 8: return number_kind::floating;
        case 7: return number_kind::real;
        default: return number_kind::none;
    }
}

}  // namespace

uint32_t where_value_marks(const column_record* r, const dbms_info* info) {
    if (!r) return 0;
    const dbms_value_facts& facts = value_facts_of(info);
    const int16_t type = r->declared_sql_type ? r->declared_sql_type : r->sql_type;
    uint32_t marks = 0;
    // A data source that keeps any value in any column (SQLite): a text or
    // a BLOB in a number column, which the host reads as missing, sorts
    // above every number; a value of another kind in a date column, held
    // as text, sorts among the dates.
    const bool any_kind = driver_has(info, driver_fact::values_fetched_as_text);
    if (r->desc.sql_type == 91 || type == 93) {
        marks |= PDCLASS_MISSING_VALUES;  // dates before the host's calendar, zero dates
        if (facts.dates_past_calendar) marks |= PDCLASS_MISSING_HIGH;
        if (facts.part_zero_dates || any_kind) marks |= PDCLASS_MISSING_AMONG;
        if (type == 93 && driver_has(info, driver_fact::timestamp_infinity_as_last_second))
            marks |= PDCLASS_INFINITY_AS_LAST;
        return marks;
    }
    if (any_kind && (r->desc.sql_type == 92 || type == 92)) return PDCLASS_MISSING_VALUES | PDCLASS_MISSING_AMONG;
    const uint64_t digits = r->desc.column_size;
    switch (kind_of(type, r->desc.decimal_digits)) {
        case number_kind::whole:
            marks |= PDCLASS_WHOLE_NUMBERS;
            // BIGINT holds 19 digits; NUMERIC and DECIMAL as many as they are sized.
            if (type == -5 || ((type == 2 || type == 3) && (digits > DOUBLE_DIGITS || digits == 0)))
                marks |= PDCLASS_INEXACT;
            if ((type == 2 || type == 3) && facts.special_decimals) marks |= PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH;
            break;
        case number_kind::decimal:
            marks |= PDCLASS_DECIMAL;
            if (digits > DOUBLE_DIGITS || digits == 0) marks |= PDCLASS_INEXACT;
            if (facts.special_decimals) marks |= PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH;
            break;
        case number_kind::floating:
        case number_kind::real:
            // A REAL reaches the host through the driver's own conversion,
            // not always as the float the data source compares.
            if (kind_of(type, 0) == number_kind::real) marks |= PDCLASS_INEXACT;
            if (facts.special_floats) marks |= PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH;
            break;
        case number_kind::none:
            return 0;
    }
    if (driver_has(info, driver_fact::converts_with_15_digits)) marks |= PDCLASS_INEXACT;
    if (any_kind) marks |= PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH;
    return marks;
}

bool where_compares_as_host(const column_record* r, const dbms_info* info) {
    if (!r) return false;
    constexpr int16_t GUID = -11;
    if ((r->desc.named_number == COL_NAMED_UNKNOWN || r->desc.named_number == COL_NAMED_OTHER) &&
        driver_has(info, driver_fact::describes_other_types_as_text))
        return false;
    if (r->desc.sql_type == GUID && driver_has(info, driver_fact::hands_uuids_over_upper_cased)) return false;
    // money compares with no number constant (money > integer).
    if (r->desc.money != 0 && driver_has(info, driver_fact::describes_money_as_float_10)) return false;
    return true;
}
