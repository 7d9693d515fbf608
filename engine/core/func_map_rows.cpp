// The built-in rows of the function pass-down map and their conditions.
#include "engine/core/func_map_rows.h"

#include <cstring>
#include <initializer_list>

namespace {

// Which SQLGetInfo mask a row's condition tests.
enum class mask : uint8_t { always, str, num, td, cvt };

// One built-in table entry: the host function name, the DBMS text written for it, the values
// copied into the map row, and the condition under which append_builtin_rows keeps the row.
struct builtin_row {
    const char* name;
    const char* text;
    // FNKIND_ARGUMENTS, FNKIND_AGGREGATE or FNKIND_COMPLETE, written A, G and C in the table, and
    // copied unchanged into the map row.
    int32_t kind;
    // Copied into the map row as is, except that on DB2 a row with a db2_text uses db2_escape
    // instead.
    int32_t escape;
    // Copied into the map row; several host names share one id, as YEAR and DTEXTYEAR both use 71.
    int32_t function_id;
    // Which mask the condition reads; mask::always keeps the row on every DBMS.
    mask tested;
    uint32_t bits;  // every bit must be reported
    bool all_only;  // appended only for SQL_FUNCTIONS=ALL
    // On the DB2 family: another text and escape, and whether the condition
    // is then dropped.
    const char* db2_text;
    int32_t db2_escape;
    // The DATEPART row sets it, so on DB2 that row is kept whatever CVT_DATE reports.
    bool db2_always;
    // The row's text converts its arguments to SQL_INTEGER with {fn CONVERT};
    // where the driver reports no such conversion, the text without it, or
    // null when the function then stays with the host.
    bool converts = false;
    // BYTE leaves this null and is dropped when the conversion is missing; MOD falls back to the
    // plain {fn MOD text.
    const char* unconverted = nullptr;
};

// ODBC's SQL_FN_STR_*, SQL_FN_NUM_*, SQL_FN_TD_* and SQL_CVT_* bits.
constexpr uint32_t STR_LTRIM = 0x8, STR_LENGTH = 0x10, STR_LCASE = 0x40, STR_REPEAT = 0x80, STR_REPLACE = 0x100,
                   STR_RTRIM = 0x400, STR_SUBSTRING = 0x800, STR_UCASE = 0x1000, STR_CHAR = 0x4000,
                   STR_LOCATE_2 = 0x10000;
// Each constant is one ODBC bit, and a row may require several at once, as STRIP requires both
// RTRIM and LTRIM.
constexpr uint32_t NUM_ABS = 0x1, NUM_ACOS = 0x2, NUM_ASIN = 0x4, NUM_ATAN = 0x8, NUM_CEILING = 0x20, NUM_COS = 0x40,
                   NUM_EXP = 0x100, NUM_FLOOR = 0x200, NUM_LOG = 0x400, NUM_MOD = 0x800, NUM_SIGN = 0x1000,
                   NUM_SIN = 0x2000, NUM_SQRT = 0x4000, NUM_TAN = 0x8000, NUM_LOG10 = 0x80000;
constexpr uint32_t TD_NOW = 0x1, TD_CURDATE = 0x2, TD_DAYOFMONTH = 0x4, TD_DAYOFWEEK = 0x8, TD_MONTH = 0x20,
                   TD_QUARTER = 0x40, TD_YEAR = 0x100, TD_CURTIME = 0x200, TD_HOUR = 0x400, TD_MINUTE = 0x800,
                   TD_SECOND = 0x1000;
// CVT_INTEGER is looked for in each source-type conversion mask, while CVT_DATE and CVT_TIME are
// looked for in the timestamp mask.
constexpr uint32_t CVT_DATE = 0x8000, CVT_TIME = 0x10000, CVT_INTEGER = 0x8;
// The CONVERT bit of the driver's SQL_CONVERT_FUNCTIONS mask.
constexpr uint32_t FN_CVT_CONVERT = 0x1;

constexpr int32_t A = FNKIND_ARGUMENTS, G = FNKIND_AGGREGATE, C = FNKIND_COMPLETE;

// Builds a row kept on any DBMS whose mask holds all its bits, with no DB2 form and no conversion;
// kind defaults to arguments.
constexpr builtin_row row(const char* name, const char* text, int32_t escape, int32_t id, mask tested,
                          uint32_t bits, int32_t kind = A) {
    return {name, text, kind, escape, id, tested, bits, false, nullptr, 0, false};
}
// The same as row, but kept only with SQL_FUNCTIONS=ALL. These rows end the table, so they land
// behind the others.
constexpr builtin_row all_row(const char* name, const char* text, int32_t kind, int32_t escape, int32_t id,
                              mask tested, uint32_t bits) {
    return {name, text, kind, escape, id, tested, bits, true, nullptr, 0, false};
}

// clang-format off
constexpr builtin_row k_rows[] = {
    row("LOWCASE",      "{fn LCASE",      1, 7,  mask::str, STR_LCASE),
    row("UPCASE",       "{fn UCASE",      1, 13, mask::str, STR_UCASE),
    row("ABS",          "{fn ABS",        1, 33, mask::num, NUM_ABS),
    row("ARCOS",        "{fn ACOS",       1, 34, mask::num, NUM_ACOS),
    row("ARSIN",        "{fn ASIN",       1, 35, mask::num, NUM_ASIN),
    row("ATAN",         "{fn ATAN",       1, 36, mask::num, NUM_ATAN),
    row("CEIL",         "{fn CEILING",    1, 38, mask::num, NUM_CEILING),
    row("COS",          "{fn COS",        1, 39, mask::num, NUM_COS),
    row("EXP",          "{fn EXP",        1, 41, mask::num, NUM_EXP),
    row("FLOOR",        "{fn FLOOR",      1, 42, mask::num, NUM_FLOOR),
    row("LOG",          "{fn LOG",        1, 43, mask::num, NUM_LOG),
    row("LOG10",        "{fn LOG10",      1, 52, mask::num, NUM_LOG10),
    row("SIGN",         "{fn SIGN",       1, 45, mask::num, NUM_SIGN),
    row("SIN",          "{fn SIN",        1, 46, mask::num, NUM_SIN),
    row("SQRT",         "{fn SQRT",       1, 47, mask::num, NUM_SQRT),
    row("TAN",          "{fn TAN",        1, 48, mask::num, NUM_TAN),
    row("COSH",         "COSH",           0, 0,  mask::always, 0),
    row("SINH",         "SINH",           0, 0,  mask::always, 0),
    row("TANH",         "TANH",           0, 0,  mask::always, 0),
    row("COT",          "COT",            0, 0,  mask::always, 0),
    row("DTEXTDAY",     "{fn DAYOFMONTH", 1, 65, mask::td, TD_DAYOFMONTH),
    row("DTEXTMONTH",   "{fn MONTH",      1, 68, mask::td, TD_MONTH),
    row("DTEXTYEAR",    "{fn YEAR",       1, 71, mask::td, TD_YEAR),
    row("DTEXTWEEKDAY", "{fn DAYOFWEEK",  1, 66, mask::td, TD_DAYOFWEEK),
    row("YEAR",         "{fn YEAR",       1, 71, mask::td, TD_YEAR),
    row("MONTH",        "{fn MONTH",      1, 68, mask::td, TD_MONTH),
    row("DAY",          "{fn DAYOFMONTH", 1, 65, mask::td, TD_DAYOFMONTH),
    row("HOUR",         "{fn HOUR",       1, 73, mask::td, TD_HOUR),
    row("MINUTE",       "{fn MINUTE",     1, 74, mask::td, TD_MINUTE),
    row("SECOND",       "{fn SECOND",     1, 75, mask::td, TD_SECOND),
    row("WEEKDAY",      "{fn DAYOFWEEK",  1, 66, mask::td, TD_DAYOFWEEK),
    row("QTR",          "{fn QUARTER",    1, 69, mask::td, TD_QUARTER),
    {"BYTE", "{fn CHAR({fn CONVERT", A, 1, 15, mask::str, STR_CHAR, false, "{fn CHAR(INT", 1, false, true, nullptr},
    row("TRIMN",        "{fn RTRIM",      1, 11, mask::str, STR_RTRIM),
    {"MOD",  "{fn MOD({fn CONVERT",  A, 1, 44, mask::num, NUM_MOD,  false, "{fn MOD(INT",  1, false, true, "{fn MOD"},
    row("STRIP",        "{fn RTRIM({fn LTRIM", 1, 30, mask::str, STR_RTRIM | STR_LTRIM),
    row("SUBSTR",       "{fn SUBSTRING",  1, 12, mask::str, STR_SUBSTRING),
    row("TRANWRD",      "{fn REPLACE",    1, 9,  mask::str, STR_REPLACE),
    row("INDEX",        "{fn LOCATE",     1, 17, mask::str, STR_LOCATE_2),
    row("LENGTH",       "{fn LENGTH",     1, 5,  mask::str, STR_LENGTH),
    row("REPEAT",       "{fn REPEAT",     1, 8,  mask::str, STR_REPEAT),
    row("LEFT",         "{fn LTRIM",      1, 4,  mask::str, STR_LTRIM),
    row("SOUNDEX",      "SOUNDEX",        0, 18, mask::always, 0),
    row("ATAN2",        "{fn ATAN2",      1, 37, mask::always, 0),
    row("COALESCE",     "COALESCE",       0, 0,  mask::always, 0),
    row("STD",          "STDEV",          0, 0,  mask::always, 0, G),
    row("VAR",          "VAR",            0, 0,  mask::always, 0, G),
    all_row("DATE",     "{fn CURDATE()}", C, 0, 64,  mask::td,  TD_CURDATE),
    {"DATEPART", "{fn CONVERT", A, 1, 99, mask::cvt, CVT_DATE, true, "DATE", 0, true},
    all_row("DATETIME", "{fn NOW()}",     C, 0, 63,  mask::td,  TD_NOW),
    all_row("TIME",     "{fn CURTIME()}", C, 0, 72,  mask::td,  TD_CURTIME),
    all_row("TIMEPART", "{fn CONVERT",    A, 1, 100, mask::cvt, CVT_TIME),
    all_row("TODAY",    "{fn CURDATE()}", C, 0, 64,  mask::td,  TD_CURDATE),
    all_row("COMPRESS", "{fn REPLACE",    A, 1, 9,   mask::str, STR_REPLACE),
};
// clang-format on

constexpr int text_length(const char* s) {
    // A constexpr strlen, so the table can be checked at compile time.
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}
// Proves at compile time that every name, text and DB2 text fits its map field, and that the table
// has no more rows than FUNC_MAP_BUILTIN_ROOM. build_func_map sizes the built-in part with that
// constant, and put copies without checking.
constexpr bool rows_fit() {
    int count = 0;
    for (const builtin_row& r : k_rows) {
        if (text_length(r.name) > FUNC_NAME_BYTES || text_length(r.text) > FUNC_TEXT_BYTES) return false;
        if (r.db2_text && text_length(r.db2_text) > FUNC_TEXT_BYTES) return false;
        ++count;
    }
    return count <= FUNC_MAP_BUILTIN_ROOM;
}
static_assert(rows_fit());

// Returns 0 for mask::always, but applies settles that case before it calls this.
uint32_t mask_value(const dbms_info& info, mask tested) {
    switch (tested) {
        case mask::str: return info.string_functions;
        case mask::num: return info.numeric_functions;
        case mask::td: return info.timedate_functions;
        case mask::cvt: return info.convert_timestamp;
        case mask::always: break;
    }
    return 0;
}

// {fn CONVERT(x, SQL_INTEGER)} is written only where the driver reports
// the CONVERT function and the conversion to INTEGER from every numeric
// type an argument may have.
bool converts_to_integer(const dbms_info& info) {
    if (!(info.convert_functions & FN_CVT_CONVERT)) return false;
    // One source type lacking CVT_INTEGER rules the conversion out, for example a driver that
    // converts DECIMAL but not REAL to INTEGER.
    for (uint32_t from : {info.convert_integer, info.convert_smallint, info.convert_bigint, info.convert_decimal,
                          info.convert_numeric, info.convert_double, info.convert_float, info.convert_real})
        if (!(from & CVT_INTEGER)) return false;
    return true;
}

// Every bit of the row must be reported. STRIP needs 0x408, so a string mask of 0x400, RTRIM
// alone, gives 0x400 after the AND and the row is skipped.
bool applies(const builtin_row& r, const dbms_info& info, bool db2) {
    if (r.tested == mask::always || (db2 && r.db2_always)) return true;
    return (mask_value(info, r.tested) & r.bits) == r.bits;
}

// Copies name and text without terminators, with their lengths stored beside them; rows_fit
// ensures the table texts fit the fields.
void put(func_map_row* out, const char* name, const char* text, int32_t kind, int32_t escape, int32_t id) {
    const int name_length = text_length(name);
    const int length = text_length(text);
    std::memcpy(out->host_name, name, static_cast<size_t>(name_length));
    out->host_name_len = name_length;
    std::memcpy(out->dbms_text, text, static_cast<size_t>(length));
    out->dbms_text_len = length;
    out->kind = kind;
    out->escape = escape;
    out->function_id = id;
}

}  // namespace

// Rows are written at row_count, which serves as the cursor; in append mode the list read in
// build_func_map then starts behind them.
void append_builtin_rows(func_map* map, const dbms_info& info, bool all) {
    // Any DB2 type bit selects the DB2 forms and the db2_always override.
    const bool db2 = (info.dbms_type & DBMS_DB2) != 0;
    for (const builtin_row& r : k_rows) {
        // ALL-only rows are skipped first, then rows whose condition fails.
        if ((r.all_only && !all) || !applies(r, info, db2)) continue;
        // The DB2 form replaces text and escape only for rows that have one. The conversion check
        // below runs only when that form is not used, so on DB2 the BYTE row keeps its DB2 text
        // whatever the conversion masks say.
        const bool db2_form = db2 && r.db2_text;
        const char* text = db2_form ? r.db2_text : r.text;
        // When the conversion is missing, MOD is written with its unconverted text, while BYTE has
        // none and is left out of the map.
        if (!db2_form && r.converts && !converts_to_integer(info)) {
            if (!r.unconverted) continue;
            text = r.unconverted;
        }
        put(&map->rows[map->row_count], r.name, text, r.kind, db2_form ? r.db2_escape : r.escape, r.function_id);
        ++map->row_count;
    }
}
