// The service vector of the ODBC call layer and the diagnostics record that
// every ODBC call service takes as its last argument. kestrion reaches slot
// s as index s + 1 of host service group 477.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_services.h"

struct conn_block;

// ---- diagnostics record --------------------------------------------------

inline constexpr int DIAG_MAX_ENTRIES = 5;
inline constexpr int DIAG_ENTRY_TEXT = 514;
inline constexpr int DIAG_TEXT_LIMIT = 512;            // units of the joined text, terminator included
inline constexpr int32_t DIAG_NATIVE_ZERO = -1234567890;  // stands for native error 0 in the table

struct diag_entry {
    int32_t native_error;  // 0 marks an empty entry
    char sqlstate[6];
    char msg_text[DIAG_ENTRY_TEXT];
    int32_t msg_length;
    int32_t count;
};
static_assert(offsetof(diag_entry, native_error) == 0);
static_assert(offsetof(diag_entry, sqlstate) == 4);
static_assert(offsetof(diag_entry, msg_text) == 10);
static_assert(offsetof(diag_entry, msg_length) == 524);
static_assert(offsetof(diag_entry, count) == 528);
static_assert(sizeof(diag_entry) == 532);

struct diag_record {
    void* msg_text;       // the caller's buffer: bytes (narrow) or UTF-16 units (wide)
    int32_t* msg_length;  // the caller's length, in units of the text
    int32_t native_error;
    char sqlstate[6];
    uint32_t record_limit;  // 0 = no limit
    diag_entry entries[DIAG_MAX_ENTRIES];
    int32_t entries_used;
};
static_assert(offsetof(diag_record, msg_text) == 0);
static_assert(offsetof(diag_record, msg_length) == 8);
static_assert(offsetof(diag_record, native_error) == 16);
static_assert(offsetof(diag_record, sqlstate) == 20);
static_assert(offsetof(diag_record, record_limit) == 28);
static_assert(offsetof(diag_record, entries) == 32);
static_assert(offsetof(diag_record, entries_used) == 2692);
static_assert(sizeof(diag_record) == 2696);

// ---- the vector ----------------------------------------------------------

inline constexpr int ODBC_VECTOR_SLOTS = 47;

struct odbc_vector {
    uint8_t header[32];
    const void* slot[ODBC_VECTOR_SLOTS];
    const void* end;  // null
};
static_assert(offsetof(odbc_vector, slot) == 32);
static_assert(offsetof(odbc_vector, end) == 32 + 8 * ODBC_VECTOR_SLOTS);
static_assert(sizeof(odbc_vector) == 416);

enum odbc_slot : int {
    OV_FORWARD_INTERFACE_CALL = 0,
    OV_SQLALLOCHANDLE_ENV = 1,
    OV_SQLFREEHANDLE_ENV = 2,
    OV_SQLALLOCHANDLE_STMT = 3,
    OV_SQLFREESTMT = 4,
    OV_SQLALLOCHANDLE_DBC = 5,
    OV_SQLCONNECT = 6,
    OV_SQLDRIVERCONNECT = 7,
    OV_SQLDISCONNECT = 8,
    OV_SQLPREPARE = 9,
    OV_SQLNUMRESULTCOLS = 10,
    OV_SQLDESCRIBECOL = 11,
    OV_SQLENDTRAN = 12,
    OV_SQLBINDCOL = 13,
    OV_SQLBINDPARAMETER = 14,
    OV_SQLEXECUTE = 15,
    OV_SQLEXECDIRECT = 16,
    OV_SQLFETCH = 17,
    OV_SQLFETCHSCROLL = 18,
    OV_SQLDATASOURCES = 19,
    OV_SQLSETPOS = 20,
    OV_SQLGETINFO = 21,
    OV_SQLGETTYPEINFO = 22,
    OV_SQLTABLES = 23,
    OV_SQLTABLEPRIVILEGES = 24,
    OV_SQLSPECIALCOLUMNS = 25,
    OV_SQLCOLUMNS = 26,
    OV_SQLCOLUMNPRIVILEGES = 27,
    OV_SQLPROCEDURES = 28,
    OV_SQLPROCEDURECOLUMNS = 29,
    OV_SQLPRIMARYKEYS = 30,
    OV_SQLFOREIGNKEYS = 31,
    OV_SQLSTATISTICS = 32,
    OV_SQLGETCURSORNAME = 33,
    OV_SQLGETCONNECTATTR = 34,
    OV_SQLGETSTMTATTR = 35,
    OV_SQLGETFUNCTIONS = 36,
    OV_SQLSETCONNECTATTR = 37,
    OV_SQLSETSTMTATTR = 38,
    OV_SQLCANCEL = 39,
    OV_COLLECT_DIAG_SERVICE = 40,
    OV_FILL_RAW_ODBC_OPS = 41,
    OV_GET_STMT_WORKER = 42,
    OV_SQLROWCOUNT = 43,
    OV_SQLMORERESULTS = 44,
    OV_DU_GTSCH = 45,
    OV_DU_GSSV = 46,
};

using forward_interface_call_fn = int64_t (*)(int64_t a, int64_t b, int64_t c, int64_t d);

// Enters slot s of the bound odbc_vector with the given signature.
template <typename Fn, typename... Args>
inline auto odbc_call(const host_vector* hv, int slot, Args&&... args) {
    std::atomic_ref<uint8_t>(hv->in_use[ODBC_SERVICE_GROUP]).store(1, std::memory_order_relaxed);
    auto f = reinterpret_cast<Fn>(hv->groups[ODBC_SERVICE_GROUP][slot + 1]);
    return f(std::forward<Args>(args)...);
}

// Signatures of the services, slot by slot, as kestrion and the host call them.
// Handles travel as opaque pointers; 16-bit ODBC integers as int32_t; the
// addresses of 16-bit ODBC outputs as int16_t*.
using ov_allochandle_env_fn = int32_t (*)(void** henv, diag_record* diag);                 // slot 1
using ov_freehandle_env_fn = int32_t (*)(void* henv, diag_record* diag);                   // slot 2
using ov_allochandle_stmt_fn = int32_t (*)(void* hdbc, void** hstmt, int32_t stmt_number,
                                           diag_record* diag);                             // slot 3
using ov_freestmt_fn = int32_t (*)(conn_block* conn, void* hstmt, int32_t option, int32_t stmt_number,
                                   diag_record* diag);                                     // slot 4
using ov_allochandle_dbc_fn = int32_t (*)(void* henv, void** hdbc, diag_record* diag);     // slot 5
using ov_connect_fn = int32_t (*)(conn_block* conn, void* henv, void* hdbc, const char* user, int32_t user_length,
                                  const char* password, int32_t password_length, const char* dsn,
                                  int32_t dsn_length, diag_record* diag);                  // slot 6
using ov_driverconnect_fn = int32_t (*)(conn_block* conn, void* henv, void* hdbc, const char* connect_in,
                                        char* connect_out, int32_t out_capacity, int16_t* out_length,
                                        int32_t completion, diag_record* diag);            // slot 7
using ov_disconnect_fn = int32_t (*)(void* hdbc, diag_record* diag);                       // slot 8
struct stmt_ctx;
using ov_sqlprepare_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length,
                                     diag_record* diag);                                   // slot 9
using ov_sqlexecute_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, diag_record* diag);      // slot 15
using ov_sqlexecdirect_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length,
                                        const char* display, int32_t display_length,
                                        diag_record* diag);                                // slot 16
using ov_datasources_fn = int32_t (*)(void* henv, int32_t direction, char* name, int32_t name_cap,
                                      int16_t* name_len, char* description, int32_t description_cap,
                                      int16_t* description_len, diag_record* diag);        // slot 19
struct stmt_ctx;
using ov_gettypeinfo_fn = int32_t (*)(void* hstmt, int32_t data_type, diag_record* diag);  // slot 22
using ov_tables_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_len,
                                 const char* schema, int32_t schema_len, const char* table, int32_t table_len,
                                 const char* table_type, int32_t table_type_len, diag_record* diag);  // slot 23
using ov_tableprivileges_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_len,
                                          const char* schema, int32_t schema_len, const char* table,
                                          int32_t table_len, diag_record* diag);  // slot 24
using ov_specialcolumns_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, uint32_t identifier_type, const char* catalog,
                                         int32_t catalog_len, const char* schema, int32_t schema_len,
                                         const char* table, int32_t table_len, uint32_t scope, uint32_t nullable,
                                         diag_record* diag);  // slot 25
using ov_columns_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_len,
                                  const char* schema, int32_t schema_len, const char* table, int32_t table_len,
                                  const char* column, int32_t column_len, diag_record* diag);  // slot 26
using ov_columnprivileges_fn = ov_columns_fn;                                                // slot 27
using ov_procedures_fn = ov_tableprivileges_fn;                                              // slot 28
using ov_procedurecolumns_fn = ov_columns_fn;                                                // slot 29
using ov_primarykeys_fn = ov_tableprivileges_fn;                                             // slot 30
using ov_foreignkeys_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* pk_catalog, int32_t pk_catalog_len,
                                      const char* pk_schema, int32_t pk_schema_len, const char* pk_table,
                                      int32_t pk_table_len, const char* fk_catalog, int32_t fk_catalog_len,
                                      const char* fk_schema, int32_t fk_schema_len, const char* fk_table,
                                      int32_t fk_table_len, diag_record* diag);  // slot 31
using ov_statistics_fn = int32_t (*)(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_len,
                                     const char* schema, int32_t schema_len, const char* table, int32_t table_len,
                                     uint32_t unique, uint32_t reserved, diag_record* diag);  // slot 32
using ov_getinfo_fn = int32_t (*)(conn_block* conn, int32_t info_type, void* buffer, int32_t capacity,
                                  int16_t* length, diag_record* diag);                     // slot 21
using ov_getconnectattr_fn = int32_t (*)(void* hdbc, int32_t attribute, void* value, int32_t buffer_length,
                                         diag_record* diag);                               // slot 34
using ov_getstmtattr_fn = int32_t (*)(conn_block* conn, void* hstmt, int32_t attribute, void* value,
                                      int32_t buffer_length, diag_record* diag);           // slot 35
// The value is an integer carried in the pointer, or a text address.
using ov_setconnectattr_fn = int32_t (*)(void* hdbc, int32_t attribute, void* value, int32_t string_length,
                                         diag_record* diag);                               // slot 37
using ov_setstmtattr_fn = int32_t (*)(conn_block* conn, void* hstmt, int32_t attribute, void* value,
                                      int32_t string_length, diag_record* diag);           // slot 38
using ov_collect_diag_fn = int32_t (*)(void* henv, void* hdbc, void* hstmt, int32_t limit,
                                       diag_record* diag);                                  // slot 40
struct optpair;
struct stmt_worker_record;
struct yot_info;
// The worker routine that slot 42 hands out; the start routine of the worker thread.
using stmt_worker_fn = int32_t (*)(stmt_worker_record* record);
using ov_fill_raw_odbc_ops_fn = int32_t (*)(yot_info* info);                                // slot 41
using ov_get_stmt_worker_fn = stmt_worker_fn (*)();                                        // slot 42
using ov_du_gtsch_fn = int32_t (*)(void* hstmt, optpair* libname_opts, host_pool* pool);  // slot 45
using ov_du_gssv_fn = int32_t (*)(void* hstmt, uint32_t* dbms_type);                      // slot 46
using ov_numresultcols_fn = int32_t (*)(void* hstmt, int16_t* count, diag_record* diag);  // slot 10
using ov_describecol_fn = int32_t (*)(struct conn_block* conn, void* hstmt, struct col_list* columns,
                                      diag_record* diag);                                   // slot 11
using ov_endtran_fn = int32_t (*)(struct conn_block* conn, void* henv, void* hdbc, int32_t completion,
                                  diag_record* diag);                                       // slot 12
using ov_bindcol_fn = int32_t (*)(void* hstmt, int32_t column, int32_t c_type, void* target,
                                  int64_t buffer_length, int64_t* indicator, diag_record* diag);  // slot 13
using ov_bindparameter_fn = int32_t (*)(void* hstmt, int32_t number, int32_t direction, int32_t c_type,
                                        int32_t sql_type, uint64_t column_size, int32_t decimal_digits,
                                        void* value, int64_t buffer_length, int64_t* indicator,
                                        diag_record* diag);                                 // slot 14
using ov_fetch_fn = int32_t (*)(struct stmt_ctx* ctx, void* hstmt, diag_record* diag);    // slot 17
using ov_fetchscroll_fn = int32_t (*)(struct stmt_ctx* ctx, void* hstmt, int32_t orientation, int64_t offset,
                                      uint64_t* rows_fetched, uint16_t* row_status,
                                      diag_record* diag);                                   // slot 18
using ov_datasources_fn = int32_t (*)(void* henv, int32_t direction, char* name, int32_t name_cap,
                                      int16_t* name_len, char* description, int32_t description_cap,
                                      int16_t* description_len, diag_record* diag);        // slot 19
using ov_setpos_fn = int32_t (*)(struct stmt_ctx* ctx, void* hstmt, uint64_t row, int32_t operation,
                                 int32_t lock_type, diag_record* diag);                     // slot 20
using ov_getcursorname_fn = int32_t (*)(struct stmt_ctx* ctx, void* hstmt, char* name, int32_t capacity,
                                        int16_t* length, diag_record* diag);               // slot 33
using ov_getfunctions_fn = int32_t (*)(void* hdbc, int32_t function_id, uint16_t* supported,
                                       diag_record* diag);                                  // slot 36
using ov_cancel_fn = int32_t (*)(void* hstmt, diag_record* diag);                         // slot 39
using ov_collect_diag_fn = int32_t (*)(void* henv, void* hdbc, void* hstmt, int32_t limit,
                                       diag_record* diag);                                  // slot 40
using ov_rowcount_fn = int32_t (*)(void* hstmt, int64_t* count, diag_record* diag);       // slot 43
using ov_moreresults_fn = int32_t (*)(void* hstmt, diag_record* diag);                    // slot 44
