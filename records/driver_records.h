// The records kestrion creates and both libraries read: the engine-wide
// engine_ctx, the statement worker's record, the connection record and the
// per-data-source capability record with its type table. vallomir reads
// them by layout, so the offsets are pinned by static_asserts. This header
// depends only on the host interface headers, never on kestrion internals.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/option_records.h"
#include "host/host_objects.h"

struct host_toolkit;
struct diag_record;

// ODBC handles are opaque pointers here (SQLHANDLE), so that this header
// does not need the driver manager's headers.
using odbc_handle = void*;

// ---- SQL keyword pieces of the engine_ctx ---------------------------------

// A piece's buffer holds twice its source length (the capacity handed to
// the transcoding), rounded up to a multiple of four.
constexpr int keyword_piece_bytes(int capacity) { return (capacity + 3) / 4 * 4; }

template <int Capacity>
struct keyword_piece {
    static constexpr int capacity = Capacity;
    char text[keyword_piece_bytes(Capacity)];
    int32_t length;
};

inline constexpr int KEYWORD_PIECE_COUNT = 38;

struct keyword_piece_source {
    const char* text;
    int32_t capacity;  // twice the source length
};

// Source texts, in record order.
inline constexpr keyword_piece_source KEYWORD_PIECE_SOURCES[KEYWORD_PIECE_COUNT] = {
    {"CURRENT OF ", 22},
    {" ? ", 6},
    {"{", 2},
    {"}", 2},
    {"d", 2},
    {"t", 2},
    {"ts", 4},
    {"READ ONLY ", 20},
    {"OF ", 6},
    {"SP_RENAME ", 20},
    {"DECLARE ", 16},
    {"GLOBAL TEMPORARY ", 34},
    {"##", 4},
    {"VOLATILE ", 18},
    {"ON COMMIT PRESERVE ROWS ", 48},
    {"NOT LOGGED ", 22},
    {"SESSION", 14},
    {"TRUNCATE TABLE ", 30},
    {"VIEW ", 10},
    {" DAYS", 10},
    {" 000000.", 16},
    {" SECONDS", 16},
    {"DATE", 8},
    {"TIME", 8},
    {"TIMESTAMP", 18},
    {" NULLS FIRST ", 26},
    {" NULLS LAST ", 24},
    {"ALTER TABLE ", 24},
    {"rowid", 10},
    {"CAST (", 12},
    {"AS ", 6},
    {"DATETIME", 16},
    {"DATETIME2", 18},
    {"CASE WHEN ", 20},
    {" IS NULL THEN ", 28},
    {"0 ELSE 1 END, ", 28},
    {"1 ELSE 0 END, ", 28},
    {"#", 2},
};

constexpr int keyword_source_length(const char* s) {
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}
constexpr bool keyword_capacities_are_twice_the_sources() {
    for (const auto& p : KEYWORD_PIECE_SOURCES)
        if (p.capacity != 2 * keyword_source_length(p.text)) return false;
    return true;
}
static_assert(keyword_capacities_are_twice_the_sources());

// The order in which the pieces are transcoded (record indexes, 0-based):
// the last piece of the record, "#", is the 13th.
inline constexpr int KEYWORD_TRANSCODE_ORDER[KEYWORD_PIECE_COUNT] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 37, 12, 13, 14, 15, 16, 17,
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
};

// ---- engine_ctx -----------------------------------------------------------

struct stmt_worker_record;
struct dbms_info;

struct engine_ctx {
    stmt_worker_record* worker;  // null while no worker thread runs
    odbc_handle henv;            // allocated by the first connect, freed by the last disconnect

    keyword_piece<22> kw_current_of;          // "CURRENT OF "
    keyword_piece<6> kw_param_marker;         // " ? "
    keyword_piece<2> kw_escape_open;          // "{"
    keyword_piece<2> kw_escape_close;         // "}"
    keyword_piece<2> kw_escape_date;          // "d"
    keyword_piece<2> kw_escape_time;          // "t"
    keyword_piece<4> kw_escape_timestamp;     // "ts"
    keyword_piece<20> kw_read_only;           // "READ ONLY "
    keyword_piece<6> kw_of;                   // "OF "
    keyword_piece<20> kw_sp_rename;           // "SP_RENAME "
    keyword_piece<16> kw_declare;             // "DECLARE "
    keyword_piece<34> kw_global_temporary;    // "GLOBAL TEMPORARY "
    keyword_piece<4> kw_global_temp_prefix;   // "##"
    keyword_piece<18> kw_volatile;            // "VOLATILE "
    keyword_piece<48> kw_on_commit_preserve;  // "ON COMMIT PRESERVE ROWS "
    keyword_piece<22> kw_not_logged;          // "NOT LOGGED "
    keyword_piece<14> kw_session;             // "SESSION"
    keyword_piece<30> kw_truncate_table;      // "TRUNCATE TABLE "
    keyword_piece<10> kw_view;                // "VIEW "
    keyword_piece<10> kw_days;                // " DAYS"
    keyword_piece<16> kw_zero_fraction;       // " 000000."
    keyword_piece<16> kw_seconds;             // " SECONDS"
    keyword_piece<8> kw_date;                 // "DATE"
    keyword_piece<8> kw_time;                 // "TIME"
    keyword_piece<18> kw_timestamp;           // "TIMESTAMP"
    keyword_piece<26> kw_nulls_first;         // " NULLS FIRST "
    keyword_piece<24> kw_nulls_last;          // " NULLS LAST "
    keyword_piece<24> kw_alter_table;         // "ALTER TABLE "
    keyword_piece<10> kw_rowid;               // "rowid"
    keyword_piece<12> kw_cast_open;           // "CAST ("
    keyword_piece<6> kw_as;                   // "AS "
    keyword_piece<16> kw_datetime;            // "DATETIME"
    keyword_piece<18> kw_datetime2;           // "DATETIME2"
    keyword_piece<20> kw_case_when;           // "CASE WHEN "
    keyword_piece<28> kw_is_null_then;        // " IS NULL THEN "
    keyword_piece<28> kw_then_0_else_1;       // "0 ELSE 1 END, "
    keyword_piece<28> kw_then_1_else_0;       // "1 ELSE 0 END, "
    keyword_piece<2> kw_local_temp_prefix;    // "#"

    int32_t yymmdd_format;   // host format routine "YYMMDD"
    int32_t yymmddn_format;  // host format routine "YYMMDDn"
    dbms_info* dbms_info_list;
    void* odbc_module;       // vallomir's module handle
    int32_t data_encoding;   // alternate wide encoding, 0 = none
    host_transcoder* tc_data_to_session;
    host_transcoder* tc_session_to_data;
    host_transcoder* tc_utf16_to_session;
    host_transcoder* tc_session_to_utf16;
    host_transcoder* tc_session_to_utf8;
    char16_t* utf16_buf;
    int32_t utf16_cap;       // bytes
    int32_t session_char_width;
    int32_t session_kind;
    int32_t db2_ts_reduce_scale;
    void* nls_handle;
    int32_t pipelined_read;
    int32_t pipelined_setting_2;
    int32_t pipelined_setting_3;
    char* comment_buf;
    int32_t comment_cap;
};

// One keyword piece seen through the table: its text buffer and length.
struct keyword_piece_field {
    size_t text_offset;
    size_t length_offset;
};

#define KESTRION_KW(field) {offsetof(engine_ctx, field.text), offsetof(engine_ctx, field.length)}
inline constexpr keyword_piece_field KEYWORD_PIECE_FIELDS[KEYWORD_PIECE_COUNT] = {
    KESTRION_KW(kw_current_of),         KESTRION_KW(kw_param_marker),     KESTRION_KW(kw_escape_open),
    KESTRION_KW(kw_escape_close),       KESTRION_KW(kw_escape_date),      KESTRION_KW(kw_escape_time),
    KESTRION_KW(kw_escape_timestamp),   KESTRION_KW(kw_read_only),        KESTRION_KW(kw_of),
    KESTRION_KW(kw_sp_rename),          KESTRION_KW(kw_declare),          KESTRION_KW(kw_global_temporary),
    KESTRION_KW(kw_global_temp_prefix), KESTRION_KW(kw_volatile),         KESTRION_KW(kw_on_commit_preserve),
    KESTRION_KW(kw_not_logged),         KESTRION_KW(kw_session),          KESTRION_KW(kw_truncate_table),
    KESTRION_KW(kw_view),               KESTRION_KW(kw_days),             KESTRION_KW(kw_zero_fraction),
    KESTRION_KW(kw_seconds),            KESTRION_KW(kw_date),             KESTRION_KW(kw_time),
    KESTRION_KW(kw_timestamp),          KESTRION_KW(kw_nulls_first),      KESTRION_KW(kw_nulls_last),
    KESTRION_KW(kw_alter_table),        KESTRION_KW(kw_rowid),            KESTRION_KW(kw_cast_open),
    KESTRION_KW(kw_as),                 KESTRION_KW(kw_datetime),         KESTRION_KW(kw_datetime2),
    KESTRION_KW(kw_case_when),          KESTRION_KW(kw_is_null_then),     KESTRION_KW(kw_then_0_else_1),
    KESTRION_KW(kw_then_1_else_0),      KESTRION_KW(kw_local_temp_prefix),
};
#undef KESTRION_KW

constexpr bool keyword_fields_fit_their_sources() {
    for (int i = 0; i < KEYWORD_PIECE_COUNT; ++i) {
        size_t room = KEYWORD_PIECE_FIELDS[i].length_offset - KEYWORD_PIECE_FIELDS[i].text_offset;
        if (room != static_cast<size_t>(keyword_piece_bytes(KEYWORD_PIECE_SOURCES[i].capacity))) return false;
    }
    return true;
}
static_assert(keyword_fields_fit_their_sources());

inline char* keyword_piece_text(engine_ctx* ctx, int i) {
    return reinterpret_cast<char*>(ctx) + KEYWORD_PIECE_FIELDS[i].text_offset;
}
inline int32_t* keyword_piece_length(engine_ctx* ctx, int i) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(ctx) + KEYWORD_PIECE_FIELDS[i].length_offset);
}

static_assert(offsetof(engine_ctx, worker) == 0);
static_assert(offsetof(engine_ctx, henv) == 8);
static_assert(offsetof(engine_ctx, kw_current_of) == 16);
static_assert(offsetof(engine_ctx, kw_local_temp_prefix) == 800);
static_assert(offsetof(engine_ctx, yymmdd_format) == 808);
static_assert(offsetof(engine_ctx, yymmddn_format) == 812);
static_assert(offsetof(engine_ctx, dbms_info_list) == 816);
static_assert(offsetof(engine_ctx, odbc_module) == 824);
static_assert(offsetof(engine_ctx, data_encoding) == 832);
static_assert(offsetof(engine_ctx, tc_data_to_session) == 840);
static_assert(offsetof(engine_ctx, tc_session_to_data) == 848);
static_assert(offsetof(engine_ctx, tc_utf16_to_session) == 856);
static_assert(offsetof(engine_ctx, tc_session_to_utf16) == 864);
static_assert(offsetof(engine_ctx, tc_session_to_utf8) == 872);
static_assert(offsetof(engine_ctx, utf16_buf) == 880);
static_assert(offsetof(engine_ctx, utf16_cap) == 888);
static_assert(offsetof(engine_ctx, session_char_width) == 892);
static_assert(offsetof(engine_ctx, session_kind) == 896);
static_assert(offsetof(engine_ctx, db2_ts_reduce_scale) == 900);
static_assert(offsetof(engine_ctx, nls_handle) == 904);
static_assert(offsetof(engine_ctx, pipelined_read) == 912);
static_assert(offsetof(engine_ctx, comment_buf) == 928);
static_assert(offsetof(engine_ctx, comment_cap) == 936);
static_assert(sizeof(engine_ctx) == 944);

// ---- stmt_worker_record ---------------------------------------------------

// Indexes of the worker's events in its event table.
enum worker_event : int {
    WEV_ALTDONE = 0,  // created with the others; nothing posts it
    WEV_ENDED = 1,    // the thread's end event
    WEV_DONE = 2,     // completion, posted with the request's return code
    WEV_START = 3,    // the thread's start event
    WEV_WORK = 4,     // a request is waiting
    WEV_STOP = 5,     // the worker is to stop
};
inline constexpr int WORKER_EVENT_COUNT = 6;
inline constexpr int WORKER_WAIT_AREA_COUNT = 3;  // for events 0, 1 and 2

struct stmt_worker_record {
    host_toolkit* toolkit;
    host_thread* thread;
    host_event** events;          // WORKER_EVENT_COUNT entries, by worker_event
    host_wait_area* wait_areas;   // WORKER_WAIT_AREA_COUNT areas
    host_wait_area** wait_list;   // entry k: the one-element list that waits for event k
    odbc_handle req_hstmt;
    const void* req_text;         // narrow or UTF-16 by op code; null for WRK_EXECUTE
    diag_record* req_diag;
    int16_t req_rc;               // the requester sets 0 before posting
    int32_t req_op;               // WRK_*
    int32_t interrupting;         // nonzero while a close cancels the statement running on the worker
    int32_t held;                 // nonzero while a bulk load owns the request slot
};
static_assert(offsetof(stmt_worker_record, toolkit) == 0);
static_assert(offsetof(stmt_worker_record, thread) == 8);
static_assert(offsetof(stmt_worker_record, events) == 16);
static_assert(offsetof(stmt_worker_record, wait_areas) == 24);
static_assert(offsetof(stmt_worker_record, wait_list) == 32);
static_assert(offsetof(stmt_worker_record, req_hstmt) == 40);
static_assert(offsetof(stmt_worker_record, req_text) == 48);
static_assert(offsetof(stmt_worker_record, req_diag) == 56);
static_assert(offsetof(stmt_worker_record, req_rc) == 64);
static_assert(offsetof(stmt_worker_record, req_op) == 68);
static_assert(offsetof(stmt_worker_record, interrupting) == 72);
static_assert(offsetof(stmt_worker_record, held) == 76);
static_assert(sizeof(stmt_worker_record) == 80);

// ---- dbms_info and its type table -----------------------------------------

inline constexpr int DBMS_TYPE_TABLE_ENTRIES = 130;
inline constexpr int DBMS_TYPE_ALT_TIMESTAMP = 100;  // no ODBC type uses this index
inline constexpr int DBMS_CURRENCY_TYPES = 4;

// A non-negative SQL type is its own index; a negative type -n has index 20 + n.
constexpr int dbms_type_index(int sql_type) { return sql_type >= 0 ? sql_type : 20 - sql_type; }
constexpr bool dbms_type_index_in_table(int index) { return index >= 0 && index < DBMS_TYPE_TABLE_ENTRIES; }
static_assert(dbms_type_index(-1) == 21 && dbms_type_index(-11) == 31 && dbms_type_index(93) == 93);

struct dbms_type_entry {
    char type_name[128];       // empty: the entry is empty
    int32_t params_kind;       // 0 none, 1 one, 2 two or more creation parameters
    char create_params[128];
    int32_t column_size;       // 0 when null
    int32_t max_scale;         // 0 when null
    uint32_t type_flags;       // TYPEF_*
    char literal_prefix[33];
    char literal_suffix[33];
};
inline constexpr uint32_t TYPEF_FIXED_PREC_SCALE = 0x1;  // a currency type
static_assert(offsetof(dbms_type_entry, type_name) == 0);
static_assert(offsetof(dbms_type_entry, params_kind) == 128);
static_assert(offsetof(dbms_type_entry, create_params) == 132);
static_assert(offsetof(dbms_type_entry, column_size) == 260);
static_assert(offsetof(dbms_type_entry, max_scale) == 264);
static_assert(offsetof(dbms_type_entry, type_flags) == 268);
static_assert(offsetof(dbms_type_entry, literal_prefix) == 272);
static_assert(offsetof(dbms_type_entry, literal_suffix) == 305);
static_assert(sizeof(dbms_type_entry) == 340);

struct dbms_currency_type {
    int32_t sql_type;
    dbms_type_entry entry;
};
static_assert(sizeof(dbms_currency_type) == 344);

// SQLGetFunctions answers kept in function_bits.
inline constexpr uint32_t FUNC_EXTENDEDFETCH = 0x1;  // SQL_API_SQLEXTENDEDFETCH (59)
inline constexpr uint32_t FUNC_SETPOS = 0x2;         // SQL_API_SQLSETPOS (68)
inline constexpr uint32_t FUNC_PRIMARYKEYS = 0x4;    // SQL_API_SQLPRIMARYKEYS (65)
inline constexpr uint32_t FUNC_FOREIGNKEYS = 0x8;    // SQL_API_SQLFOREIGNKEYS (60)
inline constexpr uint32_t FUNC_STATISTICS = 0x10;    // SQL_API_SQLSTATISTICS (53)
inline constexpr uint32_t FUNC_PREPARE = 0x20;       // SQL_API_SQLPREPARE (19)

// Bits of the DBMS type word.
inline constexpr uint32_t DBMS_DB2 = 0x1;              // every DB2 row of the name table
inline constexpr uint32_t DBMS_DB2_UDB = 0x2;          // name begins "DB2/" or "UDB DB2"
inline constexpr uint32_t DBMS_DB2_PLAIN = 0x4;        // name is exactly "DB2"
inline constexpr uint32_t DBMS_SQLDS = 0x8;            // name begins "SQLDS"
inline constexpr uint32_t DBMS_DB2_READONLY = 0x10;    // reads get a read-only clause
inline constexpr uint32_t DBMS_ORACLE = 0x20;
inline constexpr uint32_t DBMS_SQLSERVER = 0x40;       // Microsoft SQL Server, Azure included
inline constexpr uint32_t DBMS_ACCESS = 0x80;
inline constexpr uint32_t DBMS_EXCEL = 0x100;
inline constexpr uint32_t DBMS_SYBASE = 0x200;         // or a name beginning "SQL Server"
inline constexpr uint32_t DBMS_TEXT = 0x400;
inline constexpr uint32_t DBMS_INGRES = 0x800;
inline constexpr uint32_t DBMS_TERADATA = 0x1000;
inline constexpr uint32_t DBMS_MYSQL = 0x4000;
inline constexpr uint32_t DBMS_NETEZZA = 0x8000;
inline constexpr uint32_t DBMS_NEOVIEW = 0x10000;
inline constexpr uint32_t DBMS_POSTGRESQL = 0x20000;
inline constexpr uint32_t DBMS_SQLANYWHERE = 0x40000;
inline constexpr uint32_t DBMS_DRIVER_SQLSRV32 = 0x80000;  // driver file name begins "SQLSRV32.DLL"
inline constexpr uint32_t DBMS_AZURE = 0x100000;
inline constexpr uint32_t DBMS_AS = 0x200000;              // name begins "AS"
inline constexpr uint32_t DBMS_DRIVER_SQORA32 = 0x400000;  // driver file name begins "SQORA32.DLL"
inline constexpr uint32_t DBMS_NARROW_ONLY = 0x800000;     // EASYSOFT_UNICODE is YES
inline constexpr uint32_t DBMS_DREMIO = 0x1000000;
// The describe asks the type name of each character or BIT column and notes
// one that names a number or no type (col_desc::named_number): the engine
// sets it for a driver whose type names tell what its SQL types do not.
inline constexpr uint32_t DBMS_TYPE_NAMES_READ = 0x2000000;
// The describe takes a column's name from its label or its table's catalog
// where the driver's name is what follows a period of it: the engine sets
// it for a driver that cuts such names.
inline constexpr uint32_t DBMS_NAMES_MADE_WHOLE = 0x4000000;

struct dbms_info {
    dbms_info* next;
    char cache_key[128];
    int16_t max_driver_connections;
    int16_t max_concurrent_activities;
    int16_t cursor_commit_behavior;
    int16_t cursor_rollback_behavior;
    char data_source_read_only[8];
    char dbms_name[128];
    int16_t dbms_name_length;
    int32_t default_txn_isolation;
    char identifier_quote_char[5];
    uint16_t max_columns_in_table;
    int16_t max_column_name_len;
    int16_t max_table_name_len;
    int32_t schema_usage;
    int32_t catalog_usage;
    int32_t positioned_statements;
    int16_t txn_capable;
    int32_t txn_isolation_option;
    int16_t identifier_case;
    int32_t pos_operations;
    int32_t lock_types;
    uint32_t function_bits;
    dbms_type_entry type_table[DBMS_TYPE_TABLE_ENTRIES];
    dbms_currency_type currency_types[DBMS_CURRENCY_TYPES];
    char driver_name[128];
    int16_t driver_name_length;
    double driver_version;
    double dbms_version;
    int16_t odbc_version;
    uint32_t numeric_functions;
    uint32_t string_functions;
    uint32_t timedate_functions;
    uint32_t convert_timestamp;
    uint32_t convert_decimal;
    uint32_t convert_double;
    uint32_t convert_float;
    uint32_t convert_numeric;
    uint32_t convert_real;
    uint32_t dbms_type;
    char keywords[8192];  // the SQL_KEYWORDS answer as ",WORD,WORD,", upper case
    int16_t max_schema_name_len;  // SQL_MAX_SCHEMA_NAME_LEN; -1 not known
    uint32_t convert_functions;   // SQL_CONVERT_FUNCTIONS (SQL_FN_CVT_*)
    uint32_t convert_integer;     // SQL_CONVERT_INTEGER, SMALLINT, BIGINT (SQL_CVT_*)
    uint32_t convert_smallint;
    uint32_t convert_bigint;
};
static_assert(offsetof(dbms_info, next) == 0);
static_assert(offsetof(dbms_info, cache_key) == 8);
static_assert(offsetof(dbms_info, max_driver_connections) == 136);
static_assert(offsetof(dbms_info, max_concurrent_activities) == 138);
static_assert(offsetof(dbms_info, cursor_commit_behavior) == 140);
static_assert(offsetof(dbms_info, cursor_rollback_behavior) == 142);
static_assert(offsetof(dbms_info, data_source_read_only) == 144);
static_assert(offsetof(dbms_info, dbms_name) == 152);
static_assert(offsetof(dbms_info, dbms_name_length) == 280);
static_assert(offsetof(dbms_info, default_txn_isolation) == 284);
static_assert(offsetof(dbms_info, identifier_quote_char) == 288);
static_assert(offsetof(dbms_info, max_columns_in_table) == 294);
static_assert(offsetof(dbms_info, max_column_name_len) == 296);
static_assert(offsetof(dbms_info, max_table_name_len) == 298);
static_assert(offsetof(dbms_info, schema_usage) == 300);
static_assert(offsetof(dbms_info, catalog_usage) == 304);
static_assert(offsetof(dbms_info, positioned_statements) == 308);
static_assert(offsetof(dbms_info, txn_capable) == 312);
static_assert(offsetof(dbms_info, txn_isolation_option) == 316);
static_assert(offsetof(dbms_info, identifier_case) == 320);
static_assert(offsetof(dbms_info, pos_operations) == 324);
static_assert(offsetof(dbms_info, lock_types) == 328);
static_assert(offsetof(dbms_info, function_bits) == 332);
static_assert(offsetof(dbms_info, type_table) == 336);
static_assert(offsetof(dbms_info, currency_types) == 44536);
static_assert(offsetof(dbms_info, driver_name) == 45912);
static_assert(offsetof(dbms_info, driver_name_length) == 46040);
static_assert(offsetof(dbms_info, driver_version) == 46048);
static_assert(offsetof(dbms_info, dbms_version) == 46056);
static_assert(offsetof(dbms_info, odbc_version) == 46064);
static_assert(offsetof(dbms_info, numeric_functions) == 46068);
static_assert(offsetof(dbms_info, string_functions) == 46072);
static_assert(offsetof(dbms_info, timedate_functions) == 46076);
static_assert(offsetof(dbms_info, convert_timestamp) == 46080);
static_assert(offsetof(dbms_info, convert_real) == 46100);
static_assert(offsetof(dbms_info, dbms_type) == 46104);
static_assert(offsetof(dbms_info, keywords) == 46108);
static_assert(offsetof(dbms_info, max_schema_name_len) == 54300);
static_assert(offsetof(dbms_info, convert_functions) == 54304);
static_assert(offsetof(dbms_info, convert_bigint) == 54316);
static_assert(sizeof(dbms_info) == 54320);

// ---- dbconstr -------------------------------------------------------------

// Flag bits of the connection record.
inline constexpr uint32_t CONN_OPEN_FLAG_4 = 0x4;              // tested by the open of a table; connect never sets it
inline constexpr uint32_t CONN_PRESERVE_GUID_NO = 0x200;
inline constexpr uint32_t CONN_DB2_BELOW_11 = 0x400;           // DB2 family, server version below 11
inline constexpr uint32_t CONN_DB2_11_OR_ABOVE = 0x800;        // DB2 family, server version 11 or above

struct dbconstr {
    counted_text uid;
    counted_text pwd;
    counted_text dsn;
    counted_text read_isolation;
    counted_text update_isolation;
    counted_text qualifier;
    counted_text schema;
    counted_text connect_string;
    counted_text sql_functions;
    int32_t generic_opts_yes;
    counted_text read_lock;
    odbc_handle hdbc;
    odbc_handle hdbc_util;    // == hdbc unless a separate utility connection is open
    odbc_handle hstmt_util;   // on hdbc_util
    odbc_handle hstmt_main;   // on hdbc; == hstmt_util without a separate utility connection
    void* bcp_handle;
    struct dbms_info* dbms_info;  // the shared capability record
    uint32_t flags;           // CONN_*
    host_lock lock;
    char* scratch;            // grown by the ODBC layer
    int32_t scratch_cap;
    int32_t db_max_bytes;
    int32_t cl_max_bytes;
    char create_as_name[257];  // the table of a DB2 create-as statement waiting for its rows
    // LITERAL_BACKSLASH_*: how this connection's session reads a backslash
    // in a string literal, where its DBMS may read it as an escape.
    uint8_t literal_backslash;
};
static_assert(offsetof(dbconstr, uid) == 0);
static_assert(offsetof(dbconstr, pwd) == 24);
static_assert(offsetof(dbconstr, dsn) == 48);
static_assert(offsetof(dbconstr, read_isolation) == 72);
static_assert(offsetof(dbconstr, update_isolation) == 96);
static_assert(offsetof(dbconstr, qualifier) == 120);
static_assert(offsetof(dbconstr, schema) == 144);
static_assert(offsetof(dbconstr, connect_string) == 168);
static_assert(offsetof(dbconstr, sql_functions) == 192);
static_assert(offsetof(dbconstr, generic_opts_yes) == 216);
static_assert(offsetof(dbconstr, read_lock) == 224);
static_assert(offsetof(dbconstr, hdbc) == 248);
static_assert(offsetof(dbconstr, hdbc_util) == 256);
static_assert(offsetof(dbconstr, hstmt_util) == 264);
static_assert(offsetof(dbconstr, hstmt_main) == 272);
static_assert(offsetof(dbconstr, bcp_handle) == 280);
static_assert(offsetof(dbconstr, dbms_info) == 288);
static_assert(offsetof(dbconstr, flags) == 296);
static_assert(offsetof(dbconstr, lock) == 304);
static_assert(offsetof(dbconstr, scratch) == 320);
static_assert(offsetof(dbconstr, scratch_cap) == 328);
static_assert(offsetof(dbconstr, db_max_bytes) == 332);
static_assert(offsetof(dbconstr, cl_max_bytes) == 336);
static_assert(offsetof(dbconstr, create_as_name) == 340);
static_assert(offsetof(dbconstr, literal_backslash) == 597);
static_assert(sizeof(dbconstr) == 600);
