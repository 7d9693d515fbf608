// The numeric SQLGetInfo values, the function bits and the driver versions
// of a capability record.
#include "engine/core/dbms_info_values.h"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "engine/core/dbms_rules.h"
#include "engine/core/identify_calls.h"
#include "engine/query/name_rule.h"

namespace {

// Fills the capability record's numeric SQLGetInfo values, identifier quote, keywords, function
// bits and driver versions, each call's failure leaving its field at a fixed failure value. The
// k_info_fields table drives the numbers: each row names an info type, the byte offset of its
// dbms_info field and a kind giving its width and sign. ask_info_values walks the table in order
// and ask_number writes 2 or 4 bytes at that offset. ask_info_text is the shared text reader, also
// used by the identification itself. The MySQL schema-usage override reads dbms_type, so
// identify_dbms must have set that word before ask_info_values runs.
enum class field_kind : uint8_t { i16, u16, i32, u32, quote_text };

// One asked number: offset is the byte position of its field inside dbms_info, and kind decides
// how many bytes are written there and which failure value is used.
struct info_field {
    int32_t info_type;
    size_t offset;
    field_kind kind;
    bool zero_fails;  // a 0 answer means "not known" and keeps the failure value
};

// In the order the identification asks them. The failure value is -1 for
// the signed fields and 0 for the unsigned ones.
constexpr info_field k_info_fields[] = {
    {SQL_MAX_DRIVER_CONNECTIONS, offsetof(dbms_info, max_driver_connections), field_kind::i16, true},
    {SQL_MAX_CONCURRENT_ACTIVITIES, offsetof(dbms_info, max_concurrent_activities), field_kind::i16, true},
    {SQL_CURSOR_COMMIT_BEHAVIOR, offsetof(dbms_info, cursor_commit_behavior), field_kind::i16, false},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, offsetof(dbms_info, cursor_rollback_behavior), field_kind::i16, false},
    {SQL_DEFAULT_TXN_ISOLATION, offsetof(dbms_info, default_txn_isolation), field_kind::i32, false},
    {SQL_IDENTIFIER_CASE, offsetof(dbms_info, identifier_case), field_kind::i16, false},
    {SQL_IDENTIFIER_QUOTE_CHAR, offsetof(dbms_info, identifier_quote_char), field_kind::quote_text, false},
    {SQL_LOCK_TYPES, offsetof(dbms_info, lock_types), field_kind::i32, false},
    {SQL_MAX_COLUMNS_IN_TABLE, offsetof(dbms_info, max_columns_in_table), field_kind::u16, false},
    {SQL_MAX_COLUMN_NAME_LEN, offsetof(dbms_info, max_column_name_len), field_kind::i16, true},
    {SQL_MAX_TABLE_NAME_LEN, offsetof(dbms_info, max_table_name_len), field_kind::i16, true},
    {SQL_SCHEMA_USAGE, offsetof(dbms_info, schema_usage), field_kind::i32, false},
    {SQL_CATALOG_USAGE, offsetof(dbms_info, catalog_usage), field_kind::i32, false},
    {SQL_POSITIONED_STATEMENTS, offsetof(dbms_info, positioned_statements), field_kind::i32, false},
    {SQL_POS_OPERATIONS, offsetof(dbms_info, pos_operations), field_kind::i32, false},
    {SQL_TXN_CAPABLE, offsetof(dbms_info, txn_capable), field_kind::i16, false},
    {SQL_TXN_ISOLATION_OPTION, offsetof(dbms_info, txn_isolation_option), field_kind::i32, false},
    {SQL_NUMERIC_FUNCTIONS, offsetof(dbms_info, numeric_functions), field_kind::u32, false},
    {SQL_STRING_FUNCTIONS, offsetof(dbms_info, string_functions), field_kind::u32, false},
    {SQL_TIMEDATE_FUNCTIONS, offsetof(dbms_info, timedate_functions), field_kind::u32, false},
    {SQL_CONVERT_TIMESTAMP, offsetof(dbms_info, convert_timestamp), field_kind::u32, false},
    {SQL_CONVERT_DECIMAL, offsetof(dbms_info, convert_decimal), field_kind::u32, false},
    {SQL_CONVERT_DOUBLE, offsetof(dbms_info, convert_double), field_kind::u32, false},
    {SQL_CONVERT_FLOAT, offsetof(dbms_info, convert_float), field_kind::u32, false},
    {SQL_CONVERT_NUMERIC, offsetof(dbms_info, convert_numeric), field_kind::u32, false},
    {SQL_CONVERT_REAL, offsetof(dbms_info, convert_real), field_kind::u32, false},
    {SQL_MAX_SCHEMA_NAME_LEN, offsetof(dbms_info, max_schema_name_len), field_kind::i16, true},
    {SQL_CONVERT_FUNCTIONS, offsetof(dbms_info, convert_functions), field_kind::u32, false},
    {SQL_CONVERT_INTEGER, offsetof(dbms_info, convert_integer), field_kind::u32, false},
    {SQL_CONVERT_SMALLINT, offsetof(dbms_info, convert_smallint), field_kind::u32, false},
    {SQL_CONVERT_BIGINT, offsetof(dbms_info, convert_bigint), field_kind::u32, false},
};

// A function id for SQLGetFunctions and the bit ORed into function_bits when the driver reports it
// supported.
struct function_bit {
    int32_t function_id;
    uint32_t bit;
};
constexpr function_bit k_function_bits[] = {
    {SQL_API_SQLEXTENDEDFETCH, FUNC_EXTENDEDFETCH}, {SQL_API_SQLSETPOS, FUNC_SETPOS},
    {SQL_API_SQLPRIMARYKEYS, FUNC_PRIMARYKEYS},     {SQL_API_SQLFOREIGNKEYS, FUNC_FOREIGNKEYS},
    {SQL_API_SQLSTATISTICS, FUNC_STATISTICS},       {SQL_API_SQLPREPARE, FUNC_PREPARE},
};

constexpr int32_t VERSION_BUFFER = 128;
// identifier_quote_char is written with exactly this many bytes on both paths of ask_quote_char,
// so the field must be at least that wide.
constexpr int32_t QUOTE_BUFFER = 5;

// Two bytes for the 16-bit kinds, four for every other kind, quote_text included, though
// quote_text rows never reach ask_number.
int32_t width_of(field_kind kind) { return kind == field_kind::i16 || kind == field_kind::u16 ? 2 : 4; }
bool is_signed(field_kind kind) { return kind == field_kind::i16 || kind == field_kind::i32; }

void ask_quote_char(conn_block* conn, char* field, diag_record* diag) {
    char answer[QUOTE_BUFFER];
    int32_t length = 0;
    // ask_info_text clears answer first, so a one-character quote is copied with zeros behind it.
    if (odbc_ok(ask_info_text(conn, SQL_IDENTIFIER_QUOTE_CHAR, answer, QUOTE_BUFFER, &length, diag))) {
        std::memcpy(field, answer, QUOTE_BUFFER);
    } else {
        // Without an answer the quote is a double quote followed by zeros.
        std::memset(field, 0, QUOTE_BUFFER);
        field[0] = '"';
    }
}

void ask_number(conn_block* conn, dbms_info* info, const info_field& f, diag_record* diag) {
    const int32_t width = width_of(f.kind);
    // Room for a driver that writes more than the type's width.
    uint64_t answer = 0;
    int16_t length = 0;
    // The field's width is passed as the buffer length, so the driver is asked for exactly a
    // 16-bit or 32-bit value.
    const int32_t rc = id_getinfo(conn, f.info_type, &answer, width, &length, diag);
    // Only the low 16 or 32 bits of the answer are kept, matching the field's width.
    uint32_t value = width == 2 ? static_cast<uint16_t>(answer) : static_cast<uint32_t>(answer);
    // Every byte of 0xFFFFFFFF is 0xFF, so the first width bytes read as -1 whether the field is
    // int16 or int32. Example: a max_column_name_len answer of 0 (zero_fails) becomes -1.
    if (!odbc_ok(rc) || (f.zero_fails && value == 0)) value = is_signed(f.kind) ? 0xFFFFFFFFu : 0;
    std::memcpy(reinterpret_cast<char*>(info) + f.offset, &value, static_cast<size_t>(width));
}

}  // namespace

int32_t ask_info_text(conn_block* conn, int32_t info_type, char* buffer, int32_t capacity, int32_t* length,
                      diag_record* diag) {
    // Clearing first means a short answer is NUL-padded and a failed call leaves an empty string.
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    int16_t returned = 0;
    const int32_t rc = id_getinfo(conn, info_type, buffer, capacity, &returned, diag);
    int32_t n = 0;
    if (odbc_ok(rc)) {
        // A cut answer reports its full length; only what the buffer holds counts.
        n = returned < 0 ? 0 : (returned < capacity ? returned : capacity - 1);
        while (n > 0 && buffer[n - 1] == 0) --n;
    }
    // On failure n stays 0, so the buffer begins with a terminator whatever the driver wrote.
    buffer[n] = 0;
    *length = n;
    return rc;
}

void ask_info_values(conn_block* conn, dbms_info* info, diag_record* diag) {
    for (const info_field& f : k_info_fields) {
        if (f.kind == field_kind::quote_text) {
            ask_quote_char(conn, info->identifier_quote_char, diag);
            continue;
        }
        ask_number(conn, info, f, diag);
        // The test is equality, so the override applies only when dbms_type is exactly DBMS_MYSQL;
        // a word with any other bit set, such as a driver-file or narrow-only bit, keeps the
        // driver's answer.
        if (f.info_type == SQL_SCHEMA_USAGE && info->dbms_type == DBMS_MYSQL) info->schema_usage = 0;
    }
    // The words the identifier writer quotes besides ODBC's reserved ones.
    std::string answer(sizeof info->keywords, '\0');
    int32_t length = 0;
    if (odbc_ok(ask_info_text(conn, SQL_KEYWORDS, answer.data(), static_cast<int32_t>(answer.size()), &length, diag)))
        keep_keywords(info, answer.data(), length);
}

void ask_function_bits(conn_block* conn, dbms_info* info, diag_record* diag) {
    // conn->pdbconstr must already be the connected dbconstr, since SQLGetFunctions is asked on
    // its hdbc.
    auto* dc = static_cast<dbconstr*>(conn->pdbconstr);
    for (const function_bit& f : k_function_bits) {
        uint16_t supported = 0;
        // Bits are only ever ORed in: a failed call or a zero answer leaves whatever function_bits
        // already held.
        if (odbc_ok(id_getfunctions(dc->hdbc, f.function_id, &supported, diag)) && supported != 0)
            info->function_bits |= f.bit;
    }
}

// Return codes are not checked: a failed call leaves length 0, so driver_version becomes -1.0 and
// odbc_version becomes 3.
void ask_driver_versions(conn_block* conn, dbms_info* info, diag_record* diag) {
    char answer[VERSION_BUFFER];
    int32_t length = 0;
    ask_info_text(conn, SQL_DRIVER_VER, answer, VERSION_BUFFER, &length, diag);
    info->driver_version = dbms_version_number(answer, length);
    ask_info_text(conn, SQL_DRIVER_ODBC_VER, answer, VERSION_BUFFER, &length, diag);
    info->odbc_version = driver_odbc_major(answer, length);
}
