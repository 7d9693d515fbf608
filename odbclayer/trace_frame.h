// The frame every traced ODBC service shares: the trace switch, the
// argument line forms, the names of return codes and types, DRAVELLO's
// hooks around blocking calls, the connection lock and the statement timer.
//
// Each line tests the ODBC call trace switch just before it is printed, so
// with the switch off a traced call formats nothing and looks up no name.
// Numbers and addresses travel to the host's printer as 64-bit values with
// 64-bit conversions; what is printed is the same text for every value that
// fits in 32 bits.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/host_lock.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "odbclayer/odbc_vector.h"

// The first argument of every ENTER and EXIT line.
inline constexpr char TRACE_PREFIX[] = "SQLSRV";

// ---- name tables -----------------------------------------------------------

const char* sql_rc_name(int32_t rc);
const char* sql_type_name(int32_t sql_type);
const char* sql_c_type_name(int32_t c_type);

// ---- switches --------------------------------------------------------------

inline bool odbc_trace_on() { return host_trace_on(module_host(), TRACE_ODBC_CALLS); }
inline bool trace_switch_on(int byte) { return host_trace_on(module_host(), byte); }

// One host trace line; the host adds the line end.
template <typename... Args>
inline void trace_print(const char* format, Args... args) {
    host_call<svc::trace_printf>(module_host(), format, args...);
}

// ---- ENTER, EXIT and DIAG lines ---------------------------------------------

void trc_enter(const char* function);
void trc_exit(const char* function, int32_t rc);
// The diagnostic text that the raw wrapper left at the head of the record
// (SQLConnect and SQLDriverConnect, when the code is not 0).
void trc_diag_line(int32_t rc, const diag_record* diag);

// ---- argument lines ----------------------------------------------------------

inline uint64_t trace_address(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// A handle, a buffer address or an output address.
void trc_arg_pointer(const void* p);
// A number: column or parameter number, buffer length, size, offset.
void trc_arg_number(int64_t value);
// A coded value with its name.
void trc_arg_coded(int64_t value, const char* name);
// The handle type of SQLAllocHandle and SQLFreeHandle (1, 2 or 3).
void trc_arg_handle_type(int32_t handle_type);
// A text length that is SQL_NTS.
void trc_arg_nts();
// An output number after the call: its address and the value there, or the
// "(NULL)" form when the caller passed no address.
void trc_arg_out_number(const void* address, int64_t value);
void trc_arg_out_null();
// An output handle after the call.
void trc_arg_out_handle(const void* address, const void* handle);
// An output code after the call with its name.
void trc_arg_out_coded(const void* address, int64_t value, const char* name);
// The returned length of the output connect string.
void trc_arg_out_connect_length(const void* address, int64_t value);
// A text with an explicit length: the length, then the text. At most
// `length` bytes are read, so a text that is not terminated at its length
// is still printed safely. A null text prints the NULL form; SQL_NTS the
// terminated form.
void trc_arg_text(const char* text, int64_t length);
// A terminated text passed with SQL_NTS.
void trc_arg_text_nts(const char* text);
void trc_arg_text_null();
// A connect string, masked.
void trc_arg_masked(const void* p);
// A password, masked: never its address or its length.
void trc_arg_password_masked();

// ---- hooks -----------------------------------------------------------------

// The constant DRAVELLO is given as the first argument of its call hooks.
inline constexpr int32_t DBMS_CALL_HOOK_KIND = 8;

inline void dbms_call_begin(dbms_vector* vector, host_lock* lock = nullptr) {
    if (!vector) return;
    vector->op<eng_dbms_call_fn>(SLOT_ENG_DBMS_CALL_BEGIN)(DBMS_CALL_HOOK_KIND, vector, lock);
}
inline void dbms_call_end(dbms_vector* vector, host_lock* lock = nullptr) {
    if (!vector) return;
    vector->op<eng_dbms_call_fn>(SLOT_ENG_DBMS_CALL_END)(DBMS_CALL_HOOK_KIND, vector, lock);
}

inline dbms_vector* vector_of(const conn_block* conn) { return conn ? conn->vector : nullptr; }
inline dbms_vector* vector_of(const stmt_ctx* ctx) { return ctx ? vector_of(ctx->conn) : nullptr; }
inline dbconstr* dbconstr_of(const conn_block* conn) {
    return conn ? static_cast<dbconstr*>(conn->pdbconstr) : nullptr;
}

// ---- connection lock --------------------------------------------------------

// Holds the connection's host_lock for the duration of one ODBC call when
// the engine asks for it (eng_flags bit 0x8); otherwise takes nothing.
class conn_call_lock {
public:
    explicit conn_call_lock(const conn_block* conn);
    ~conn_call_lock();
    conn_call_lock(const conn_call_lock&) = delete;
    conn_call_lock& operator=(const conn_call_lock&) = delete;

private:
    host_lock* lock_ = nullptr;
};

// ---- statement timer ----------------------------------------------------------

// Before the call: the regular start (skipped for a fetch while the fetch
// timer is off), then the fine start for fetch and the write operations.
void stmt_timer_start(stmt_ctx* ctx, bool is_fetch);
void stmt_timer_fine_start(stmt_ctx* ctx);
// After the call: the regular stop into `pair` with its snapshot line.
void stmt_timer_stop(stmt_ctx* ctx, timer_pair* pair, bool is_fetch);
// After the call, while fine timing is on: the fine stop into `fine`.
// Answers whether fine timing is on (and so whether the caller goes on to
// its time line).
bool stmt_timer_fine_stop(stmt_ctx* ctx, timer_pair* fine);
// The time line of a fine-timed call: printed when timing lines are on, with
// the fine total, which is then cleared whether or not a line was printed.
// `format` takes the prefix, then (when has_rows) the row count, then seconds.
void stmt_timer_time_line(timer_pair* fine, const char* format, bool has_rows, int64_t rows);
