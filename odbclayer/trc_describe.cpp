// The column count and the describe of every column of a result set into
// the caller's col_list: name (brought into the session encoding), SQL type,
// size, digits, nullability, the buffer length a fetch needs, the
// fixed-precision-and-scale and updatable properties.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_strings.h"
#include "host/status_codes.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trace_returned_text.h"
#include "odbclayer/trc_stmt_services.h"
#include "odbclayer/whole_names.h"

const describe_calls k_driver_manager_describe = {&SQLDescribeCol, &SQLDescribeColW, &SQLColAttribute,
                                                  &SQLColAttributes, &SQLGetDiagRec};

namespace {

static_assert(sizeof(SQLULEN) == sizeof(uint64_t) && sizeof(SQLLEN) == sizeof(int64_t));
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

// The name buffer handed to ODBC, in units of the call (bytes or UTF-16).
constexpr SQLSMALLINT NAME_BUFFER_UNITS = 257;
constexpr int64_t WIDE_NAME_BUFFER_BYTES = 2 * NAME_BUFFER_UNITS;
constexpr uint64_t LARGEST_SIZE = 2147483647;
constexpr SQLSMALLINT SQL_XML_TYPE = -152;
constexpr SQLSMALLINT SQL_XML_TYPE_ALT = -370;

struct describe_run {
    const describe_calls& calls;
    SQLHSTMT stmt;
    uint32_t dbms_type;
    engine_ctx* engine;  // its UTF-16 buffer and transcoder serve the wide call
    bool wide;
};

// ---- trace lines ------------------------------------------------------------

void describe_enter_lines(const describe_run& run, SQLUSMALLINT n, col_desc& e) {
    trc_enter("SQLDescribeCol");
    trc_arg_pointer(run.stmt);
    trc_arg_number(n);
    trc_arg_pointer(e.name);
    trc_arg_number(NAME_BUFFER_UNITS);
    trc_arg_pointer(&e.name_length);
    trc_arg_pointer(&e.sql_type);
    trc_arg_pointer(&e.column_size);
    trc_arg_pointer(&e.decimal_digits);
    trc_arg_pointer(&e.nullable);
}

void describe_exit_lines(const describe_run& run, SQLUSMALLINT n, int32_t rc, const col_desc& e) {
    if (!odbc_trace_on()) return;
    trc_exit("SQLDescribeCol", rc);
    trc_arg_pointer(run.stmt);
    trc_arg_number(n);
    trc_arg_returned_text(e.name, e.name_length, COL_NAME_FIELD - 1);
    trc_arg_number(NAME_BUFFER_UNITS);
    trc_arg_out_number(&e.name_length, e.name_length);
    trc_arg_out_coded(&e.sql_type, e.sql_type, sql_type_name(e.sql_type));
    trc_arg_out_number(&e.column_size, static_cast<int64_t>(e.column_size));
    trc_arg_out_number(&e.decimal_digits, e.decimal_digits);
    trc_arg_out_number(&e.nullable, e.nullable);
}

struct attribute_query {
    SQLUSMALLINT field;
    const char* field_name;
    bool odbc2;  // SQLColAttributes
};
constexpr attribute_query OCTET_LENGTH = {SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH", false};
constexpr attribute_query FIXED_PREC_SCALE = {SQL_DESC_FIXED_PREC_SCALE, "SQL_DESC_FIXED_PREC_SCALE", false};
constexpr attribute_query COLUMN_MONEY = {SQL_COLUMN_MONEY, "SQL_COLUMN_MONEY", true};
constexpr attribute_query UPDATABLE = {SQL_DESC_UPDATABLE, "SQL_DESC_UPDATABLE", false};
constexpr attribute_query UNSIGNED = {SQL_DESC_UNSIGNED, "SQL_DESC_UNSIGNED", false};

void attribute_lines(const describe_run& run, SQLUSMALLINT n, const attribute_query& q) {
    trc_arg_pointer(run.stmt);
    trc_arg_number(n);
    if (odbc_trace_on()) trc_arg_coded(q.field, q.field_name);
    trc_arg_pointer(nullptr);
    trc_arg_number(0);
    trc_arg_pointer(nullptr);
}

// One numeric column attribute, traced. The updatable query gives ODBC a
// string length of its own; the others none.
SQLRETURN column_attribute(const describe_run& run, SQLUSMALLINT n, const attribute_query& q, SQLLEN* value) {
    const char* function = q.odbc2 ? "SQLColAttributes" : "SQLColAttribute";
    SQLSMALLINT string_length = 0;
    SQLSMALLINT* length = q.field == SQL_DESC_UPDATABLE ? &string_length : nullptr;
    trc_enter(function);
    attribute_lines(run, n, q);
    trc_arg_pointer(value);
    const SQLRETURN rc = q.odbc2 ? run.calls.col_attributes(run.stmt, n, q.field, nullptr, 0, length, value)
                                 : run.calls.col_attribute(run.stmt, n, q.field, nullptr, 0, length, value);
    trc_exit(function, rc);
    attribute_lines(run, n, q);
    trc_arg_out_number(value, *value);
    return rc;
}

// The type name of a column, traced, into `name` (terminated; cut to its
// capacity).
SQLRETURN column_type_name(const describe_run& run, SQLUSMALLINT n, char* name, SQLSMALLINT capacity) {
    SQLSMALLINT length = 0;
    trc_enter("SQLColAttribute");
    trc_arg_pointer(run.stmt);
    trc_arg_number(n);
    if (odbc_trace_on()) trc_arg_coded(SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME");
    trc_arg_pointer(name);
    trc_arg_number(capacity);
    trc_arg_pointer(&length);
    trc_arg_pointer(nullptr);
    name[0] = 0;
    const SQLRETURN rc = run.calls.col_attribute(run.stmt, n, SQL_DESC_TYPE_NAME, name, capacity, &length, nullptr);
    name[capacity - 1] = 0;
    trc_exit("SQLColAttribute", rc);
    trc_arg_pointer(run.stmt);
    trc_arg_number(n);
    if (odbc_trace_on()) trc_arg_coded(SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME");
    trc_arg_returned_text(name, static_cast<int64_t>(strnlen(name, capacity)), capacity - 1);
    trc_arg_number(capacity);
    trc_arg_out_number(&length, length);
    trc_arg_pointer(nullptr);
    return rc;
}

// What a type name names: the SQL names of whole numbers and of other
// numbers, ignoring case, blanks around them and creation parameters
// ("DECIMAL(10,2)"); "unknown" or no name; of a character column, a name of
// no character type (xml, inet, macaddr). Names that may as well be texts
// (CURRENCY, a code) are none.
uint8_t named_number_of(const char* name, bool character) {
    static const char* const integers[] = {"INT",    "INTEGER",  "TINYINT",  "SMALLINT",         "MEDIUMINT",
                                           "BIGINT", "INT2",     "INT4",     "INT8",             "UINT",
                                           "SERIAL", "BIGSERIAL", "SMALLSERIAL", "UNSIGNED BIG INT"};
    static const char* const numbers[] = {"DECIMAL", "DEC",    "NUMERIC", "NUMBER",           "MONEY", "SMALLMONEY",
                                          "REAL",    "FLOAT",  "FLOAT4",  "FLOAT8",           "DOUBLE",
                                          "DOUBLE PRECISION"};
    static const char* const texts[] = {"CHAR",    "VARCHAR", "TEXT",     "NAME",       "BPCHAR",  "CHARACTER",
                                        "CHARACTER VARYING",  "NCHAR",    "NVARCHAR",   "VARCHAR2", "NVARCHAR2",
                                        "CLOB",    "STRING",  "LONGVARCHAR", "TINYTEXT", "MEDIUMTEXT", "LONGTEXT"};
    const char* begin = name;
    while (*begin == ' ') ++begin;
    const char* end = begin;
    while (*end && *end != '(') ++end;
    while (end > begin && end[-1] == ' ') --end;
    const auto is = [&](const char* word) {
        const size_t n = std::strlen(word);
        return static_cast<size_t>(end - begin) == n && strncasecmp(begin, word, n) == 0;
    };
    for (const char* w : integers)
        if (is(w)) return COL_NAMED_INTEGER;
    for (const char* w : numbers)
        if (is(w)) return COL_NAMED_NUMBER;
    if (begin == end || is("unknown")) return COL_NAMED_UNKNOWN;
    if (!character) return COL_NAMED_NONE;
    for (const char* w : texts)
        if (is(w)) return COL_NAMED_NONE;
    return COL_NAMED_OTHER;
}

// ---- the name -----------------------------------------------------------------

// The length of the whole UTF-8 characters at the start of text[0, n).
int64_t utf8_whole_prefix(const char* text, int64_t n) {
    if (n <= 0) return 0;
    int64_t i = n - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    const auto lead = static_cast<unsigned char>(text[i]);
    const int64_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return i + width <= n ? n : i;
}

void keep_name(col_desc& e, int64_t bytes) {
    std::memset(e.name + bytes, 0, static_cast<size_t>(COL_NAME_FIELD - bytes));
    e.name_length = static_cast<int16_t>(bytes);
}

// The narrow call's name is in the session encoding already; it is checked
// and cut back to its last whole character (a driver cuts a long name at a
// byte count, possibly inside a character).
int32_t take_narrow_name(col_desc& e) {
    const int64_t bytes = static_cast<int64_t>(strnlen(e.name, COL_NAME_MAX));
    host_string_service* strings = host_call<svc::string_service>(module_host());
    int64_t whole = 0;
    const int32_t status = strings->ops->measure(strings, e.name, bytes, nullptr, &whole, 0);
    if (status != 0) {
        if (odbc_trace_on()) trace_print("****ERROR***** String contains an invalid character");
        return status;
    }
    keep_name(e, whole);
    return 0;
}

// The wide call's name is transcoded from the engine's UTF-16 buffer. Its
// extent is found in the buffer, never taken from the returned length
// alone: that length is the full length of a cut name, and for a driver
// without wide calls the driver manager reports it in bytes.
int32_t take_wide_name(const describe_run& run, col_desc& e) {
    const char16_t* units = run.engine->utf16_buf;
    int64_t count = 0;
    while (count < COL_NAME_MAX && units[count] != 0) ++count;
    if (e.name_length >= 0 && e.name_length < count) count = e.name_length;
    // A cut name may end in the first half of a surrogate pair.
    if (count > 0 && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) --count;
    host_transcoder* tc = run.engine->tc_utf16_to_session;
    int64_t out = 0;
    int32_t status = tc->ops->convert(tc, units, 2 * count, e.name, COL_NAME_MAX, &out, nullptr);
    // A name that needs more bytes than the field holds keeps its whole
    // characters that fit.
    if (status == TC_TOOSMALL) {
        out = utf8_whole_prefix(e.name, std::clamp<int64_t>(out, 0, COL_NAME_MAX));
        status = 0;
    }
    if (status != 0) {
        if (odbc_trace_on()) trace_print("%s: ****ERROR***** Failed to transcode column name", TRACE_PREFIX);
        return status;
    }
    keep_name(e, out);
    return 0;
}

// ---- type and buffer length ------------------------------------------------------

void cap_size_as_buffer_length(col_desc& e) {
    e.column_size = std::min<uint64_t>(e.column_size, LARGEST_SIZE);
    e.octet_length = static_cast<int64_t>(e.column_size);
}

bool is_binary_type(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// A buffer length still 0: unbounded text or binary on SQL Server takes the
// largest size; any other column of size 0 a single byte, except binary.
// A binary column of unknown size (psqlODBC's bytea) keeps its described 0:
// the type mapping gives a binary length of 0 its own host length (cut to
// the maximum text length), where a single byte would cut every value to
// one. This is the one place that choice is made.
void zero_rule(const describe_run& run, col_desc& e) {
    if (e.octet_length != 0) return;
    const bool sqlserver_unbounded =
        (run.dbms_type & DBMS_SQLSERVER) &&
        (e.sql_type == SQL_VARCHAR || e.sql_type == SQL_WVARCHAR || e.sql_type == SQL_VARBINARY);
    if (sqlserver_unbounded) {
        e.column_size = LARGEST_SIZE;
        e.octet_length = static_cast<int64_t>(LARGEST_SIZE);
    } else if (e.column_size == 0 && !is_binary_type(e.sql_type)) {
        e.column_size = 1;
        e.octet_length = 1;
    }
}

void type_and_buffer_length(const describe_run& run, SQLUSMALLINT n, col_desc& e) {
    switch (e.sql_type) {
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: e.sql_type = SQL_TYPE_TIMESTAMP, e.octet_length = 16; return;
    case SQL_TIME:
    case SQL_TYPE_TIME: e.sql_type = SQL_TYPE_TIME, e.octet_length = 6; return;
    case SQL_DATE:
    case SQL_TYPE_DATE: e.sql_type = SQL_TYPE_DATE, e.octet_length = 6; return;
    case SQL_FLOAT:
    case SQL_DOUBLE: e.octet_length = 8; return;
    case SQL_SMALLINT: e.octet_length = 2; return;
    case SQL_INTEGER:
    case SQL_REAL: e.octet_length = 4; return;
    case SQL_BIGINT: e.octet_length = 20; return;
    case SQL_BIT:
    case SQL_TINYINT: e.octet_length = 1; return;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        e.octet_length = static_cast<int64_t>(e.column_size + 2);
        break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: {
        const SQLRETURN rc = column_attribute(run, n, OCTET_LENGTH, &e.octet_length);
        if (!SQL_SUCCEEDED(rc) || e.octet_length <= 0) cap_size_as_buffer_length(e);
        break;
    }
    case SQL_XML_TYPE:
    case SQL_XML_TYPE_ALT:
        if (e.column_size == 0) {
            e.column_size = LARGEST_SIZE;
            e.octet_length = static_cast<int64_t>(LARGEST_SIZE);
        }
        break;
    default: cap_size_as_buffer_length(e); break;
    }
    zero_rule(run, e);
}

bool has_fixed_precision_property(int16_t sql_type) {
    return sql_type == SQL_BIT || sql_type == SQL_TINYINT || sql_type == SQL_BIGINT ||
           (sql_type >= SQL_NUMERIC && sql_type <= SQL_DOUBLE);
}

// ---- one column --------------------------------------------------------------------

bool use_wide_call(const engine_ctx* engine, uint32_t dbms_type) {
    return host_session_utf8(module_host()) && (dbms_type & DBMS_NARROW_ONLY) == 0 && engine && engine->utf16_buf &&
           engine->utf16_cap >= WIDE_NAME_BUFFER_BYTES && engine->tc_utf16_to_session;
}

enum class outcome { described, odbc_failure, status_failure };

struct column_result {
    outcome how;
    int32_t code;  // the ODBC code, or the status
};

column_result describe_column(const describe_run& run, SQLUSMALLINT n, col_desc& e, diag_record* diag,
                              bool* warnings_kept) {
    e.name_length = 0;
    describe_enter_lines(run, n, e);
    SQLRETURN rc;
    if (run.wide) {
        std::memset(run.engine->utf16_buf, 0, WIDE_NAME_BUFFER_BYTES);
        rc = run.calls.describe_w(run.stmt, n, reinterpret_cast<SQLWCHAR*>(run.engine->utf16_buf), NAME_BUFFER_UNITS,
                                  &e.name_length, &e.sql_type, &e.column_size, &e.decimal_digits, &e.nullable);
    } else {
        std::memset(e.name, 0, COL_NAME_FIELD);
        rc = run.calls.describe(run.stmt, n, reinterpret_cast<SQLCHAR*>(e.name), NAME_BUFFER_UNITS, &e.name_length,
                                &e.sql_type, &e.column_size, &e.decimal_digits, &e.nullable);
    }
    if (SQL_SUCCEEDED(rc)) {
        const int32_t status = run.wide ? take_wide_name(run, e) : take_narrow_name(e);
        if (status != 0) return {outcome::status_failure, status};
    }
    describe_exit_lines(run, n, rc, e);
    if (!SQL_SUCCEEDED(rc)) return {outcome::odbc_failure, rc};
    // A warning (a name the driver cut, or any other) leaves a described
    // column; the first warning's diagnostics stay for the caller.
    if (rc == SQL_SUCCESS_WITH_INFO && !*warnings_kept) {
        collect_diag_from(run.calls.diag_rec, nullptr, nullptr, run.stmt, DIAG_TEXT_LIMIT, diag);
        *warnings_kept = true;
    }

    type_and_buffer_length(run, n, e);
    if (has_fixed_precision_property(e.sql_type) && !SQL_SUCCEEDED(column_attribute(run, n, FIXED_PREC_SCALE, &e.money))) {
        rc = column_attribute(run, n, COLUMN_MONEY, &e.money);
        if (!SQL_SUCCEEDED(rc)) return {outcome::odbc_failure, rc};
    }
    rc = column_attribute(run, n, UPDATABLE, &e.updatable);
    if (!SQL_SUCCEEDED(rc)) return {outcome::odbc_failure, rc};
    // A driver that describes numbers of some types as text, or types it
    // has no name for by a size of its own: their type names tell them.
    e.named_number = COL_NAMED_NONE;
    if ((run.dbms_type & DBMS_TYPE_NAMES_READ) &&
        (e.sql_type == SQL_CHAR || e.sql_type == SQL_VARCHAR || e.sql_type == SQL_LONGVARCHAR ||
         e.sql_type == SQL_WCHAR || e.sql_type == SQL_WVARCHAR || e.sql_type == SQL_BIT)) {
        char type_name[64];
        if (SQL_SUCCEEDED(column_type_name(run, n, type_name, sizeof type_name)))
            e.named_number = named_number_of(type_name, e.sql_type != SQL_BIT);
    }
    // The read fetches a BIGINT as a 64-bit integer of its sign; an INTEGER
    // of a driver whose type names are read may be unsigned 32 bits
    // (psqlODBC's oid), read as a BIGINT. A driver that cannot say takes
    // the signed one.
    e.unsigned_bigint = 0;
    SQLLEN is_unsigned = 0;
    const bool unsigned_integer = e.sql_type == SQL_INTEGER && (run.dbms_type & DBMS_TYPE_NAMES_READ);
    if ((e.sql_type == SQL_BIGINT || unsigned_integer) && SQL_SUCCEEDED(column_attribute(run, n, UNSIGNED, &is_unsigned)))
        e.unsigned_bigint = is_unsigned == SQL_TRUE ? 1 : 0;
    return {outcome::described, 0};
}

// The names a driver cut at a period, made whole (a narrow describe: the
// only driver that cuts them has no wide calls).
int32_t make_names_whole(const describe_run& run, conn_block* conn, col_list* columns, int32_t count) {
    std::vector<std::string> described;
    for (int32_t i = 0; i < count; ++i)
        described.emplace_back(columns->entries[i].name, static_cast<size_t>(std::max<int16_t>(columns->entries[i].name_length, 0)));
    const dbconstr* record = dbconstr_of(conn);
    const std::vector<std::string> whole =
        whole_column_names(run.calls, conn, record ? static_cast<SQLHDBC>(record->hdbc) : SQL_NULL_HDBC, run.stmt, described);
    for (int32_t i = 0; i < count; ++i) {
        const std::string& name = whole[static_cast<size_t>(i)];
        if (name.empty()) continue;
        col_desc& e = columns->entries[i];
        const size_t bytes = std::min<size_t>(name.size(), COL_NAME_MAX);
        std::memcpy(e.name, name.data(), bytes);
        e.name[bytes] = 0;
        const int32_t status = take_narrow_name(e);
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

int32_t trc_sqldescribecol_with(const describe_calls& calls, conn_block* conn, SQLHSTMT stmt, col_list* columns,
                                diag_record* diag) {
    dbms_vector* vector = vector_of(conn);
    const dbconstr* record = dbconstr_of(conn);
    const uint32_t dbms_type = record && record->dbms_info ? record->dbms_info->dbms_type : 0;
    auto* engine = vector ? static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE)) : nullptr;
    const describe_run run{calls, stmt, dbms_type, engine, use_wide_call(engine, dbms_type)};

    dbms_call_begin(vector);
    int32_t result = 0;
    bool warnings_kept = false;
    const int32_t count = columns && columns->entries ? columns->count : 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        const column_result r =
            describe_column(run, static_cast<SQLUSMALLINT>(i + 1), columns->entries[i], diag, &warnings_kept);
        if (r.how == outcome::odbc_failure)
            collect_diag_from(calls.diag_rec, nullptr, nullptr, stmt, DIAG_TEXT_LIMIT, diag);
        if (r.how != outcome::described) result = r.code;
    }
    if (result == 0 && (dbms_type & DBMS_NAMES_MADE_WHOLE) && !run.wide) result = make_names_whole(run, conn, columns, count);
    dbms_call_end(vector);
    return result;
}

int32_t trc_sqldescribecol(conn_block* conn, SQLHSTMT stmt, col_list* columns, diag_record* diag) {
    return trc_sqldescribecol_with(k_driver_manager_describe, conn, stmt, columns, diag);
}

int32_t trc_sqlnumresultcols(SQLHSTMT stmt, SQLSMALLINT* count, diag_record* diag) {
    trc_enter("SQLNumResultCols");
    trc_arg_pointer(stmt);
    trc_arg_pointer(count);
    const int32_t rc = raw_sqlnumresultcols(stmt, count, diag);
    trc_exit("SQLNumResultCols", rc);
    trc_arg_pointer(stmt);
    trc_arg_out_number(count, count ? *count : 0);
    return rc;
}
