// Refusals made before a driver's set-position change is called.
#include "engine/write/set_position_guard.h"

#include <cstring>
#include <string>

#include "engine/core/driver_facts.h"
#include "engine/query/read_columns.h"
#include "engine/write/row_identity.h"
#include "host/status_codes.h"
#include "records/driver_records.h"

namespace {

// The reason becomes the message's substitution text, and the change is refused.
int32_t refused(update_call& c, const std::string& why) {
    host_call<svc::set_msg_params>(c.hv, 1, why.data(), static_cast<int32_t>(why.size()));
    return DBU_UPDATERR;
}

}  // namespace

void stop_set_position(update_call& c) {
    // The flag sits on the read statement, so it holds as long as that statement lasts.
    if (c.state && c.state->read_stmt) c.state->read_stmt->flags |= READ_CHANGES_STOPPED;
}

int32_t set_position_refusal(update_call& c) {
    const stmt_rec* read = c.state->read_stmt;
    if (read->flags & READ_CHANGES_STOPPED)
        return refused(c, "an earlier change of this table failed; no further change goes to the driver");
    return 0;
}

// The base reason is extended by the first driver fact that holds, checked in the order shown.
int32_t no_row_finder(update_call& c) {
    std::string why = "the table has neither a row id nor a primary key, and the driver's own change of a row by "
                      "its cursor is not safe here";
    if (driver_has(c.info, driver_fact::set_position_update_unsafe))
        why += " (the SQLite driver's overruns its memory and writes back every column)";
    else if (driver_has(c.info, driver_fact::set_position_changes_limited))
        why += " (psqlODBC's fails past 20,480 rows of one cursor)";
    else if (driver_has(c.info, driver_fact::set_position_matches_every_value))
        why += " (MariaDB Connector/ODBC's finds the row by its values under the table's collation)";
    return refused(c, why);
}
