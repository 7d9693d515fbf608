/*
 * Maps a data source to its SQL dialect and names each kind for messages; is_number groups the
 * kinds read as numbers.
 */
#include "tests/matrix/value_kinds.h"

namespace matrix {

dbms dbms_of(const testenv::dsn_info& d) {
    switch (d.kind) {
        case testenv::source::sqlite: return dbms::sqlite;
        case testenv::source::mariadb: return dbms::mariadb;
        // Every source kind other than SQLite and MariaDB, the psqlODBC ones among them, takes
        // PostgreSQL's dialect.
        default: return dbms::postgresql;
    }
}

const char* kind_name(kind k) {
    switch (k) {
        case kind::boolean: return "boolean";
        case kind::integer: return "integer";
        case kind::exact: return "exact number";
        case kind::floating: return "floating";
        case kind::date: return "date";
        case kind::datetime: return "datetime";
        case kind::time: return "time";
        case kind::text: return "text";
        case kind::binary: return "binary";
        case kind::uuid: return "uuid";
    }
    // Reached only by a value outside the enum.
    return "?";
}

bool is_number(kind k) { return k == kind::boolean || k == kind::integer || k == kind::exact || k == kind::floating; }

}  // namespace matrix
