#include "platform/dravello/where_source_rules.h"

#include <strings.h>

#include <cstring>

#include "host/dravello.h"
#include "host/host_calendar.h"
#include "records/driver_records.h"

namespace where {
namespace {

enum source_kind { POSTGRESQL, MARIADB, SQLITE, OTHER, KINDS };

struct source_row {
    const char* name;  // the start of the DBMS name, without regard to case
    source_kind kind;
    source_rules rules;
};

// PostgreSQL: deterministic collations compare bytes; int4 + int4 fails past
// 2^31; float8 arithmetic fails on overflow (and a product on underflow);
// SQRT, LN and the arc functions fail outside their domain. MariaDB: its collations fold case
// and accents; integers compute in BIGINT; out-of-domain functions answer
// NULL; its TIME holds 24:00:00 and more (HOUR 24, where the host's is 0).
// Both connectors write {fn ATAN2(x, y)} as ATAN2(x, y), the arctangent of
// x/y, where ODBC means that of y/x. SQLite compares bytes, and holds a
// value of any storage class in any column.
constexpr source_row k_sources[] = {
    {"PostgreSQL", POSTGRESQL, {true, false, true, false, false}},
    {"MariaDB", MARIADB, {false, true, true, true, false}},
    {"SQLite", SQLITE, {true, false, false, false, true}},
};
constexpr source_rules k_other{};

struct function_row {
    const char* name;
    uint32_t classes[KINDS];  // by source kind
};

constexpr uint32_t NUM_NOT_WHOLE = ARG_FLOAT | ARG_DECIMAL;
constexpr uint32_t TEXTS = ARG_TEXT | ARG_FIXED_TEXT;

// The host's functions and the argument classes with which each source
// computes what the host computes. Left out everywhere: UPCASE and LOWCASE
// (the sources change letters beyond ASCII), LENGTH, INDEX and SUBSTR (the
// sources count characters, the host bytes), EXP (overflow fails), SECOND
// (the sources round or cut a fraction of a second the host keeps), REPEAT
// (the host repeats the text with the blanks that pad it to its column's
// width, and cuts the result at 32767 bytes).
// PostgreSQL's whole-number columns take no function (its BOOLEAN is one:
// no numeric function takes it; ABS fails at int4's least value); its
// COS, SIN and TAN fail on infinities, YEAR and the other parts of a date
// on its infinite dates; its TIME holds 24:00:00, whose HOUR is 24 (the
// host's is 0).
constexpr function_row k_functions[] = {
    //                  PostgreSQL       MariaDB                     SQLite  other
    {"ABS",            {NUM_NOT_WHOLE,   ARG_NUMBER,                 0,      0}},
    {"FLOOR",          {NUM_NOT_WHOLE,   ARG_NUMBER,                 0,      0}},
    {"CEIL",           {NUM_NOT_WHOLE,   ARG_NUMBER,                 0,      0}},
    {"SIGN",           {NUM_NOT_WHOLE,   ARG_NUMBER,                 0,      0}},
    {"SQRT",           {0,               ARG_NUMBER,                 0,      0}},
    {"LOG",            {0,               ARG_NUMBER,                 0,      0}},
    {"LOG10",          {0,               ARG_NUMBER,                 0,      0}},
    {"COS",            {0,               ARG_NUMBER,                 0,      0}},
    {"SIN",            {0,               ARG_NUMBER,                 0,      0}},
    {"TAN",            {0,               ARG_NUMBER,                 0,      0}},
    {"ATAN",           {NUM_NOT_WHOLE,   ARG_NUMBER,                 0,      0}},
    {"ARCOS",          {0,               ARG_NUMBER,                 0,      0}},
    {"ARSIN",          {0,               ARG_NUMBER,                 0,      0}},
    {"ATAN2",          {0,               0,                          0,      0}},
    {"MOD",            {0,               ARG_WHOLE,                  0,      0}},
    {"YEAR",           {0,               ARG_DATE,                   0,      0}},
    {"MONTH",          {0,               ARG_DATE,                   0,      0}},
    {"DAY",            {0,               ARG_DATE,                   0,      0}},
    {"QTR",            {0,               ARG_DATE,                   0,      0}},
    {"WEEKDAY",        {0,               ARG_DATE,                   0,      0}},
    {"HOUR",           {0,               ARG_DATETIME,               0,      0}},
    {"MINUTE",         {ARG_TIME | ARG_DATETIME, ARG_TIME | ARG_DATETIME, 0, 0}},
    {"DATEPART",       {ARG_DATETIME,    0,                          0,      0}},
    {"TIMEPART",       {ARG_DATETIME,    0,                          0,      0}},
    {"STRIP",          {TEXTS,           TEXTS,                      0,      0}},
    {"TRIMN",          {TEXTS,           TEXTS,                      0,      0}},
    {"LEFT",           {TEXTS,           TEXTS,                      0,      0}},
    {"COMPRESS",       {ARG_TEXT,        ARG_TEXT,                   0,      0}},
    {"TRANWRD",        {ARG_TEXT,        ARG_TEXT,                   0,      0}},
};

const source_row* row_of(const conn_block* conn) {
    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    const dbms_info* info = record ? record->dbms_info : nullptr;
    if (!info) return nullptr;
    const size_t length = strnlen(info->dbms_name, sizeof info->dbms_name);
    for (const source_row& row : k_sources) {
        const size_t n = std::strlen(row.name);
        if (length >= n && strncasecmp(info->dbms_name, row.name, n) == 0) return &row;
    }
    return nullptr;
}

// SQLite's parser fails past 1,000 levels of an expression tree (its
// default SQLITE_MAX_EXPR_DEPTH) and when its stack of 100 entries is full,
// which brackets nested about 30 deep fill (three entries each, as in
// "(a OR (b AND (..."); 24 leave room for what stands around them.
// MariaDB's thread stack (thread_stack 299008) ran out at about 590
// functions or brackets of arithmetic nested in one another; PostgreSQL's
// max_stack_depth (2 MB) past 4,000. PostgreSQL's TIME holds 24:00:00 and
// its dates run beyond the host's; MariaDB's TIME runs to 838:59:59 and its
// DATE and DATETIME to 9999-12-31. A source nobody measured: the TIME and
// the dates of standard SQL.
constexpr double DAY_9999_12_31 = static_cast<double>(host_calendar_days(9999, 12, 31));
constexpr double HOST_LAST_DAY_VALUE = static_cast<double>(HOST_LAST_DATE_VALUE);
constexpr source_limits k_limits[KINDS] = {
    /* PostgreSQL */ {0, 2000, 24 * 3600.0, HOST_LAST_DAY_VALUE},
    /* MariaDB */ {0, 400, 838 * 3600.0 + 59 * 60 + 59, DAY_9999_12_31},
    /* SQLite */ {1000, 24, 24 * 3600.0 - 1, DAY_9999_12_31},
    /* other */ {0, 0, 24 * 3600.0 - 1, DAY_9999_12_31},
};

}  // namespace

const source_limits& limits_of(const conn_block* conn) {
    const source_row* row = row_of(conn);
    return k_limits[row ? row->kind : OTHER];
}

const source_rules& rules_of(const conn_block* conn) {
    const source_row* row = row_of(conn);
    return row ? row->rules : k_other;
}

uint32_t function_classes(const conn_block* conn, const std::string& name) {
    const source_row* row = row_of(conn);
    const source_kind kind = row ? row->kind : OTHER;
    for (const function_row& f : k_functions)
        if (name == f.name) return f.classes[kind];
    return 0;
}

}  // namespace where
