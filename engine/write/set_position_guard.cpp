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

// MariaDB's DOUBLE without fixed decimals describes 31 decimals (no fixed
// count) or none.
constexpr int16_t NO_FIXED_DECIMALS = 31;

std::string name_of(const char* text, int32_t length) {
    return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

int32_t refused(update_call& c, const std::string& why) {
    host_call<svc::set_msg_params>(c.hv, 1, why.data(), static_cast<int32_t>(why.size()));
    return DBU_UPDATERR;
}

const char* unmatched_kind(const column_record& r) {
    const int t = r.desc.sql_type;
    if (t == SQLT_BIT) return "BIT";
    const bool approximate = t == 6 || t == 7 || t == SQLT_DOUBLE;  // FLOAT, REAL, DOUBLE
    if (approximate && (r.desc.decimal_digits <= 0 || r.desc.decimal_digits >= NO_FIXED_DECIMALS))
        return "FLOAT/REAL/DOUBLE";
    return nullptr;
}

}  // namespace

void stop_set_position(update_call& c) {
    if (c.state && c.state->read_stmt) c.state->read_stmt->flags |= READ_CHANGES_STOPPED;
}

int32_t set_position_refusal(update_call& c) {
    const stmt_rec* read = c.state->read_stmt;
    if (read->flags & READ_CHANGES_STOPPED)
        return refused(c, "an earlier change of this table failed; no further change goes to the driver");
    if (!driver_has(c.info, driver_fact::set_position_matches_every_value)) return 0;
    const std::string connector = "MariaDB Connector/ODBC cannot change a row of this table (it has no primary key, "
                                  "and the connector finds the row by every column's value): ";
    const std::string table = name_of(c.ctx->dbms_table_name, c.ctx->dbms_table_name_length);
    if (table.find('`') != std::string::npos)
        return refused(c, connector + "the table name " + table + " holds a backtick, which the connector frees twice");
    const read_columns cols(c.ctx);
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const std::string name = name_of(col.column->name, col.column->name_length);
        if (name.find('`') != std::string::npos)
            return refused(c, connector + "the column name " + name + " holds a backtick, which the connector frees twice");
        if (const char* kind = unmatched_kind(*col.record))
            return refused(c, connector + "the " + kind + " column " + name +
                                  " never matches the connector's own text of its value");
    }
    return 0;
}

int32_t no_row_finder(update_call& c) {
    std::string why = "the table has neither a row id nor a primary key, and the driver's own change of a row by "
                      "its cursor is not safe here";
    if (driver_has(c.info, driver_fact::set_position_update_unsafe))
        why += " (the SQLite driver's overruns its memory and writes back every column)";
    else if (driver_has(c.info, driver_fact::set_position_changes_limited))
        why += " (psqlODBC's fails past 20,480 rows of one cursor)";
    return refused(c, why);
}
