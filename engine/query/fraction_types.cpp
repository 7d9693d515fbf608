/*
 * A timestamp type's fraction digits: the driver-fact count when positive, else its reported
 * maximum scale.
 */
#include "engine/query/fraction_types.h"

#include "records/driver_records.h"

int32_t timestamp_digits_held(const dbms_type_entry& type, const dbms_info* info) {
    const int32_t unlisted = driver_unlisted_fraction_digits(info, type.type_name);
    return unlisted > 0 ? unlisted : type.max_scale;
}
