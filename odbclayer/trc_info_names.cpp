// The names of information types and of their answers, as the SQLGetInfo
// trace shows them.
#include <string>

#include "odbclayer/name_table.h"
#include "odbclayer/trc_info.h"

namespace {

// Pairs a code with its identifier spelled as written; the # operator takes the argument before
// macro expansion, so the name shown is the one written in this table.
#define NAMED(code) {code, #code}

// The information types the trace can name; info_type_name answers from these rows and passes
// "UNKNOWN INFO TYPE!" as the text for a code outside them.
constexpr code_name k_info_types[] = {
    NAMED(SQL_MAX_DRIVER_CONNECTIONS),
    NAMED(SQL_MAX_CONCURRENT_ACTIVITIES),
    NAMED(SQL_DATA_SOURCE_NAME),
    NAMED(SQL_DRIVER_NAME),
    NAMED(SQL_DRIVER_VER),
    NAMED(SQL_DBMS_NAME),
    NAMED(SQL_DBMS_VER),
    NAMED(SQL_CURSOR_COMMIT_BEHAVIOR),
    NAMED(SQL_CURSOR_ROLLBACK_BEHAVIOR),
    NAMED(SQL_DATA_SOURCE_READ_ONLY),
    NAMED(SQL_DEFAULT_TXN_ISOLATION),
    NAMED(SQL_IDENTIFIER_CASE),
    NAMED(SQL_IDENTIFIER_QUOTE_CHAR),
    NAMED(SQL_MAX_COLUMN_NAME_LEN),
    NAMED(SQL_MAX_TABLE_NAME_LEN),
    NAMED(SQL_TXN_CAPABLE),
    NAMED(SQL_USER_NAME),
    NAMED(SQL_NUMERIC_FUNCTIONS),
    NAMED(SQL_STRING_FUNCTIONS),
    NAMED(SQL_TIMEDATE_FUNCTIONS),
    NAMED(SQL_CONVERT_DECIMAL),
    NAMED(SQL_CONVERT_DOUBLE),
    NAMED(SQL_CONVERT_FLOAT),
    NAMED(SQL_CONVERT_NUMERIC),
    NAMED(SQL_CONVERT_REAL),
    NAMED(SQL_CONVERT_TIMESTAMP),
    NAMED(SQL_TXN_ISOLATION_OPTION),
    NAMED(SQL_DRIVER_ODBC_VER),
    NAMED(SQL_LOCK_TYPES),
    NAMED(SQL_POS_OPERATIONS),
    NAMED(SQL_POSITIONED_STATEMENTS),
    {SQL_SCHEMA_USAGE, "SQL_SCHEMA_USAGE"},
    {SQL_CATALOG_USAGE, "SQL_CATALOG_USAGE"},
    NAMED(SQL_MAX_COLUMNS_IN_TABLE),
};
// Pins the row count, so adding or dropping a type without updating this number fails to compile.
static_assert(std::size(k_info_types) == 34);

// The types whose answer is a character string rather than a number; SQL_DATA_SOURCE_READ_ONLY is
// among them because its answer is the string "Y" or "N".
constexpr int32_t k_text_types[] = {
    SQL_DATA_SOURCE_NAME, SQL_DRIVER_NAME,           SQL_DRIVER_VER, SQL_DBMS_NAME,       SQL_DBMS_VER,
    SQL_DATA_SOURCE_READ_ONLY, SQL_IDENTIFIER_QUOTE_CHAR, SQL_USER_NAME, SQL_DRIVER_ODBC_VER,
};

// Single isolation levels, named when an answer holds one level; the same constants are named
// again as mask bits for SQL_TXN_ISOLATION_OPTION, whose answer may hold several.
constexpr code_name k_txn_isolation[] = {
    NAMED(SQL_TXN_READ_UNCOMMITTED),
    NAMED(SQL_TXN_READ_COMMITTED),
    NAMED(SQL_TXN_REPEATABLE_READ),
    NAMED(SQL_TXN_SERIALIZABLE),
};
// Each of these three tables names a single-value answer as a whole, not bit by bit; a value
// outside a table gets UNKNOWN_VALUE.
constexpr code_name k_cursor_behavior[] = {NAMED(SQL_CB_DELETE), NAMED(SQL_CB_CLOSE), NAMED(SQL_CB_PRESERVE)};
constexpr code_name k_identifier_case[] = {NAMED(SQL_IC_UPPER), NAMED(SQL_IC_LOWER), NAMED(SQL_IC_SENSITIVE),
                                           NAMED(SQL_IC_MIXED)};
constexpr code_name k_txn_capable[] = {NAMED(SQL_TC_NONE), NAMED(SQL_TC_DML), NAMED(SQL_TC_ALL),
                                       NAMED(SQL_TC_DDL_COMMIT), NAMED(SQL_TC_DDL_IGNORE)};
#undef NAMED

constexpr char UNKNOWN_VALUE[] = "UNKNOWN VALUE RETURNED!!!";

// ---- bit masks ---------------------------------------------------------------

#define BIT(name) {static_cast<uint32_t>(name), #name}

// BIT casts each constant to uint32_t so every row has the mask's width. The 24 rows hold bits 0x1
// through 0x800000 in order, which the static checks below enforce.
constexpr mask_bit_name k_numeric_functions[] = {
    BIT(SQL_FN_NUM_ABS),   BIT(SQL_FN_NUM_ACOS),    BIT(SQL_FN_NUM_ASIN),    BIT(SQL_FN_NUM_ATAN),
    BIT(SQL_FN_NUM_ATAN2), BIT(SQL_FN_NUM_CEILING), BIT(SQL_FN_NUM_COS),     BIT(SQL_FN_NUM_COT),
    BIT(SQL_FN_NUM_EXP),   BIT(SQL_FN_NUM_FLOOR),   BIT(SQL_FN_NUM_LOG),     BIT(SQL_FN_NUM_MOD),
    BIT(SQL_FN_NUM_SIGN),  BIT(SQL_FN_NUM_SIN),     BIT(SQL_FN_NUM_SQRT),    BIT(SQL_FN_NUM_TAN),
    BIT(SQL_FN_NUM_PI),    BIT(SQL_FN_NUM_RAND),    BIT(SQL_FN_NUM_DEGREES), BIT(SQL_FN_NUM_LOG10),
    BIT(SQL_FN_NUM_POWER), BIT(SQL_FN_NUM_RADIANS), BIT(SQL_FN_NUM_ROUND),   BIT(SQL_FN_NUM_TRUNCATE),
};

constexpr mask_bit_name k_string_functions[] = {
    BIT(SQL_FN_STR_CONCAT),     BIT(SQL_FN_STR_INSERT),      BIT(SQL_FN_STR_LEFT),
    BIT(SQL_FN_STR_LTRIM),      BIT(SQL_FN_STR_LENGTH),      BIT(SQL_FN_STR_LOCATE),
    BIT(SQL_FN_STR_LCASE),      BIT(SQL_FN_STR_REPEAT),      BIT(SQL_FN_STR_REPLACE),
    BIT(SQL_FN_STR_RIGHT),      BIT(SQL_FN_STR_RTRIM),       BIT(SQL_FN_STR_SUBSTRING),
    BIT(SQL_FN_STR_UCASE),      BIT(SQL_FN_STR_ASCII),       BIT(SQL_FN_STR_CHAR),
    BIT(SQL_FN_STR_DIFFERENCE), BIT(SQL_FN_STR_LOCATE_2),    BIT(SQL_FN_STR_SOUNDEX),
    BIT(SQL_FN_STR_SPACE),      BIT(SQL_FN_STR_BIT_LENGTH),  BIT(SQL_FN_STR_CHAR_LENGTH),
    BIT(SQL_FN_STR_CHARACTER_LENGTH), BIT(SQL_FN_STR_OCTET_LENGTH), BIT(SQL_FN_STR_POSITION),
};

constexpr mask_bit_name k_timedate_functions[] = {
    BIT(SQL_FN_TD_NOW),          BIT(SQL_FN_TD_CURDATE),      BIT(SQL_FN_TD_DAYOFMONTH),
    BIT(SQL_FN_TD_DAYOFWEEK),    BIT(SQL_FN_TD_DAYOFYEAR),    BIT(SQL_FN_TD_MONTH),
    BIT(SQL_FN_TD_QUARTER),      BIT(SQL_FN_TD_WEEK),         BIT(SQL_FN_TD_YEAR),
    BIT(SQL_FN_TD_CURTIME),      BIT(SQL_FN_TD_HOUR),         BIT(SQL_FN_TD_MINUTE),
    BIT(SQL_FN_TD_SECOND),       BIT(SQL_FN_TD_TIMESTAMPADD), BIT(SQL_FN_TD_TIMESTAMPDIFF),
    BIT(SQL_FN_TD_DAYNAME),      BIT(SQL_FN_TD_MONTHNAME),    BIT(SQL_FN_TD_CURRENT_DATE),
    BIT(SQL_FN_TD_CURRENT_TIME), BIT(SQL_FN_TD_CURRENT_TIMESTAMP), BIT(SQL_FN_TD_EXTRACT),
};

constexpr mask_bit_name k_conversions[] = {
    BIT(SQL_CVT_CHAR),          BIT(SQL_CVT_NUMERIC),       BIT(SQL_CVT_DECIMAL),
    BIT(SQL_CVT_INTEGER),       BIT(SQL_CVT_SMALLINT),      BIT(SQL_CVT_FLOAT),
    BIT(SQL_CVT_REAL),          BIT(SQL_CVT_DOUBLE),        BIT(SQL_CVT_VARCHAR),
    BIT(SQL_CVT_LONGVARCHAR),   BIT(SQL_CVT_BINARY),        BIT(SQL_CVT_VARBINARY),
    BIT(SQL_CVT_BIT),           BIT(SQL_CVT_TINYINT),       BIT(SQL_CVT_BIGINT),
    BIT(SQL_CVT_DATE),          BIT(SQL_CVT_TIME),          BIT(SQL_CVT_TIMESTAMP),
    BIT(SQL_CVT_LONGVARBINARY), BIT(SQL_CVT_INTERVAL_YEAR_MONTH), BIT(SQL_CVT_INTERVAL_DAY_TIME),
    BIT(SQL_CVT_WCHAR),         BIT(SQL_CVT_WLONGVARCHAR),  BIT(SQL_CVT_WVARCHAR),
};

// The isolation levels again, here as bits of a mask; no static check tests their bit values.
constexpr mask_bit_name k_txn_isolation_bits[] = {
    BIT(SQL_TXN_READ_UNCOMMITTED), BIT(SQL_TXN_READ_COMMITTED), BIT(SQL_TXN_REPEATABLE_READ),
    BIT(SQL_TXN_SERIALIZABLE)};
constexpr mask_bit_name k_lock_types[] = {BIT(SQL_LCK_NO_CHANGE), BIT(SQL_LCK_EXCLUSIVE), BIT(SQL_LCK_UNLOCK)};
constexpr mask_bit_name k_pos_operations[] = {BIT(SQL_POS_POSITION), BIT(SQL_POS_REFRESH), BIT(SQL_POS_UPDATE),
                                              BIT(SQL_POS_DELETE), BIT(SQL_POS_ADD)};
constexpr mask_bit_name k_positioned_statements[] = {BIT(SQL_PS_POSITIONED_DELETE), BIT(SQL_PS_POSITIONED_UPDATE),
                                                     BIT(SQL_PS_SELECT_FOR_UPDATE)};
// Bits written as numbers; this table and the catalog one share the bit values 0x1 to 0x10 and
// differ only in names.
constexpr mask_bit_name k_schema_usage[] = {
    {0x1, "SQL_SU_DML_STATEMENTS"},      {0x2, "SQL_SU_PROCEDURE_INVOCATION"}, {0x4, "SQL_SU_TABLE_DEFINITION"},
    {0x8, "SQL_SU_INDEX_DEFINITION"},    {0x10, "SQL_SU_PRIVILEGE_DEFINITION"}};
constexpr mask_bit_name k_catalog_usage[] = {
    {0x1, "SQL_CU_DML_STATEMENTS"},      {0x2, "SQL_CU_PROCEDURE_INVOCATION"}, {0x4, "SQL_CU_TABLE_DEFINITION"},
    {0x8, "SQL_CU_INDEX_DEFINITION"},    {0x10, "SQL_CU_PRIVILEGE_DEFINITION"}};
#undef BIT

// A data table holds bit 1 << i in row i.
template <size_t N>
constexpr bool one_row_per_bit(const mask_bit_name (&rows)[N]) {
    // Row i must hold exactly 1 << i; N is at most 24 in the tables checked, so the shift stays
    // inside 32 bits.
    for (size_t i = 0; i < N; ++i)
        if (rows[i].bit != (uint32_t{1} << i)) return false;
    return true;
}
// Count and contiguity are what let the unknown-bits report treat every bit above the last row as
// unnamed; for the 21-row time-date table that is every bit from 0x200000 up.
static_assert(std::size(k_numeric_functions) == 24 && one_row_per_bit(k_numeric_functions));
static_assert(std::size(k_string_functions) == 24 && one_row_per_bit(k_string_functions));
static_assert(std::size(k_timedate_functions) == 21 && one_row_per_bit(k_timedate_functions));
static_assert(std::size(k_conversions) == 24 && one_row_per_bit(k_conversions));

// Every name of a table joined, with its separators, a blank and the
// terminator, fits the work text.
template <size_t N>
constexpr bool fits_work_text(const mask_bit_name (&rows)[N]) {
    // Counts each name plus three bytes for " | "; the last name needs no separator, so its three
    // bytes cover the trailing blank and terminator instead. Two names of 10 and 12 characters
    // count 28 bytes, while the joined text needs 10 + 3 + 12 + 1 blank + 1 terminator = 27.
    size_t used = 0;
    for (const auto& row : rows) used += std::char_traits<char>::length(row.name) + 3;
    return used <= MASK_TEXT_CAPACITY;
}
// Only the four data tables are checked; for them join_mask_names stays inside its 600-byte text
// even when every bit is set.
static_assert(fits_work_text(k_numeric_functions) && fits_work_text(k_string_functions) &&
              fits_work_text(k_timedate_functions) && fits_work_text(k_conversions));

// Takes the count from the array's own length, so a table's count cannot drift from its rows.
template <size_t N>
constexpr mask_name_table table_of(const mask_bit_name (&rows)[N], bool last_without_blank,
                                   const char* unknown_bits_format) {
    return {rows, static_cast<int>(N), last_without_blank, unknown_bits_format};
}

// Data tables carry a format whose arguments are the trace prefix and the unnamed bits; the
// conversion format names no information type because six types share that table.
constexpr mask_name_table k_numeric_table =
    table_of(k_numeric_functions, false, "%s: Unknown mask value(%d) returned for SQL_NUMERIC_FUNCTIONS");
constexpr mask_name_table k_string_table =
    table_of(k_string_functions, false, "%s: Unknown mask value(%d) returned for SQL_STRING_FUNCTIONS");
constexpr mask_name_table k_timedate_table =
    table_of(k_timedate_functions, false, "%s: Unknown mask value(%d) returned for SQL_TIMEDATE_FUNCTIONS");
constexpr mask_name_table k_conversion_table =
    table_of(k_conversions, false, "%s: Unknown mask value(%d) returned from SQLGetInfo");
// Tables in code: no format, so unnamed bits are not reported, and four of them end the text right
// after the last row's name when that bit is set.
constexpr mask_name_table k_txn_isolation_table = table_of(k_txn_isolation_bits, false, nullptr);
constexpr mask_name_table k_lock_types_table = table_of(k_lock_types, true, nullptr);
constexpr mask_name_table k_pos_operations_table = table_of(k_pos_operations, false, nullptr);
constexpr mask_name_table k_positioned_table = table_of(k_positioned_statements, true, nullptr);
constexpr mask_name_table k_schema_usage_table = table_of(k_schema_usage, true, nullptr);
constexpr mask_name_table k_catalog_usage_table = table_of(k_catalog_usage, true, nullptr);

}  // namespace

const char* info_type_name(int32_t info_type) { return name_of(k_info_types, info_type, "UNKNOWN INFO TYPE!"); }

// Linear scan over the nine text types; any other code, known or not, answers false.
bool info_answer_is_text(int32_t info_type) {
    for (int32_t t : k_text_types)
        if (t == info_type) return true;
    return false;
}

const char* txn_isolation_name(int32_t level) {
    return name_of(k_txn_isolation, level, "UNKNOWN TRANSACTION TYPE!!!");
}
const char* cursor_behavior_name(int32_t behavior) { return name_of(k_cursor_behavior, behavior, UNKNOWN_VALUE); }
const char* identifier_case_name(int32_t identifier_case) {
    return name_of(k_identifier_case, identifier_case, UNKNOWN_VALUE);
}
const char* txn_capable_name(int32_t capability) { return name_of(k_txn_capable, capability, UNKNOWN_VALUE); }

// All six SQL_CONVERT_ types share one table; any type not listed here, including the single-value
// ones, gets null.
const mask_name_table* info_mask_table(int32_t info_type) {
    switch (info_type) {
    case SQL_NUMERIC_FUNCTIONS: return &k_numeric_table;
    case SQL_STRING_FUNCTIONS: return &k_string_table;
    case SQL_TIMEDATE_FUNCTIONS: return &k_timedate_table;
    case SQL_CONVERT_DECIMAL:
    case SQL_CONVERT_DOUBLE:
    case SQL_CONVERT_FLOAT:
    case SQL_CONVERT_NUMERIC:
    case SQL_CONVERT_REAL:
    case SQL_CONVERT_TIMESTAMP: return &k_conversion_table;
    case SQL_TXN_ISOLATION_OPTION: return &k_txn_isolation_table;
    case SQL_LOCK_TYPES: return &k_lock_types_table;
    case SQL_POS_OPERATIONS: return &k_pos_operations_table;
    case SQL_POSITIONED_STATEMENTS: return &k_positioned_table;
    case SQL_SCHEMA_USAGE: return &k_schema_usage_table;
    case SQL_CATALOG_USAGE: return &k_catalog_usage_table;
    default: return nullptr;
    }
}

// Worked trace with the lock-types table and an answer holding its first and third rows' bits: the
// text is blanked, "SQL_LCK_NO_CHANGE" is copied at 0 and at moves past its blank to 18, the third
// row writes "|" at 18, skips the blank at 19, copies "SQL_LCK_UNLOCK" to end at 34 and, being the
// last row of a last_without_blank table, keeps no blank, so the terminator lands at 34.
uint32_t join_mask_names(const mask_name_table& table, uint32_t answer, char* text) {
    // A blank work text: the blank after each name and after each "|" is
    // the one already there.
    std::char_traits<char>::assign(text, MASK_TEXT_CAPACITY, ' ');
    size_t at = 0;
    uint32_t left = answer;
    for (int i = 0; i < table.count; ++i) {
        const mask_bit_name& row = table.rows[i];
        // Tests the caller's answer rather than what is left, so two rows sharing a bit would both
        // be named.
        if ((answer & row.bit) == 0) continue;
        if (at > 0) {
            text[at] = '|';
            at += 2;
        }
        const size_t length = std::char_traits<char>::length(row.name);
        std::char_traits<char>::copy(text + at, row.name, length);
        at += length;
        // Each name keeps one blank after it, except the last row's in a last_without_blank table;
        // if that last bit is clear the text still ends in the previous name's blank.
        if (!(table.last_without_blank && i == table.count - 1)) ++at;
        // What stays set is handed back for the caller to report or ignore; an answer of 0 yields
        // an empty text and 0.
        left &= ~row.bit;
    }
    text[at] = '\0';
    return left;
}
