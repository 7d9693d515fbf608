// The traced call frame: line forms, hooks, the connection lock and the
// statement timer.
#include "odbclayer/trace_frame.h"

#include <sql.h>

namespace {

// Field widths of the argument lines.
constexpr int ADDRESS_PRECISION = 16;
// Numbers are right-aligned in a field this wide, so 42 prints as fourteen spaces then 42; a value
// with more digits widens the field rather than being cut.
constexpr int NUMBER_WIDTH = 16;

// Sends the line only while the call trace switch is on.
inline void line_if_on(auto... args) {
    if (odbc_trace_on()) trace_print(args...);
}

// Precision for a text of a given length: never read past it, never a
// negative precision (which would mean "the whole text").
inline int text_precision(int64_t length) {
    // Example: a length of 0 or -3 gives 0, so nothing is printed; 5 gives 5; a length above
    // INT32_MAX is held at INT32_MAX.
    if (length <= 0) return 0;
    return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

}  // namespace

// ---- ENTER, EXIT, DIAG ---------------------------------------------------------

void trc_enter(const char* function) { line_if_on("%s: ENTER %s", TRACE_PREFIX, function); }

void trc_exit(const char* function, int32_t rc) {
    if (odbc_trace_on()) trace_print("%s: EXIT %s with return code %d (%s)", TRACE_PREFIX, function, rc, sql_rc_name(rc));
}

void trc_diag_line(int32_t rc, const diag_record* diag) {
    // Prints only for a nonzero return code, a present record and the trace on; the length is read
    // through msg_length, and a missing text or length pointer gives an empty DIAG line.
    if (rc == 0 || !diag || !odbc_trace_on()) return;
    const char* text = static_cast<const char*>(diag->msg_text);
    int length = (text && diag->msg_length) ? text_precision(*diag->msg_length) : 0;
    trace_print("DIAG:  %*.*s", length, length, text ? text : "");
}

// ---- argument lines -------------------------------------------------------------

void trc_arg_pointer(const void* p) { line_if_on("             0x%.*x", ADDRESS_PRECISION, trace_address(p)); }

void trc_arg_number(int64_t value) {
    line_if_on("               %*lld", NUMBER_WIDTH, static_cast<long long>(value));
}

void trc_arg_coded(int64_t value, const char* name) {
    line_if_on("               %*lld <%s>", NUMBER_WIDTH, static_cast<long long>(value), name);
}

// Only the handle types 1, 2 and 3 get a name; any other value falls to the plain number line.
void trc_arg_handle_type(int32_t handle_type) {
    switch (handle_type) {
    case SQL_HANDLE_ENV: line_if_on("               %*d <SQL_HANDLE_ENV>", NUMBER_WIDTH, handle_type); break;
    case SQL_HANDLE_DBC: line_if_on("               %*d <SQL_HANDLE_DBC>", NUMBER_WIDTH, handle_type); break;
    case SQL_HANDLE_STMT: line_if_on("               %*d <SQL_HANDLE_STMT>", NUMBER_WIDTH, handle_type); break;
    default: trc_arg_number(handle_type); break;
    }
}

void trc_arg_nts() { line_if_on("               %*d  SQL_NTS", NUMBER_WIDTH, SQL_NTS); }

// The caller supplies the value and nothing is read here; a null address takes the (NULL) form, so
// no value is shown for it.
void trc_arg_out_number(const void* address, int64_t value) {
    if (!address) return trc_arg_out_null();
    line_if_on("             0x%.*x (%lld)", ADDRESS_PRECISION, trace_address(address), static_cast<long long>(value));
}

void trc_arg_out_null() { line_if_on("             0x%.*x (NULL)", ADDRESS_PRECISION, uint64_t{0}); }

void trc_arg_out_handle(const void* address, const void* handle) {
    if (!address) return trc_arg_out_null();
    line_if_on("             0x%.*x (0x%.*x)", ADDRESS_PRECISION, trace_address(address), ADDRESS_PRECISION,
               trace_address(handle));
}

void trc_arg_out_coded(const void* address, int64_t value, const char* name) {
    if (!address) return trc_arg_out_null();
    line_if_on("             0x%.*x (%lld) <%s>", ADDRESS_PRECISION, trace_address(address),
               static_cast<long long>(value), name);
}

void trc_arg_out_connect_length(const void* address, int64_t value) {
    if (!address) return trc_arg_out_null();
    line_if_on("             0x%.*x  [%*lld]", ADDRESS_PRECISION, trace_address(address), NUMBER_WIDTH,
               static_cast<long long>(value));
}

// The null and SQL_NTS cases are passed on before the switch test because their own functions test
// it. Width and precision are both the clamped length, so at most that many bytes are read, and a
// text that ends early is padded on the left.
void trc_arg_text(const char* text, int64_t length) {
    if (!text) return trc_arg_text_null();
    if (length == SQL_NTS) return trc_arg_text_nts(text);
    if (!odbc_trace_on()) return;
    int shown = text_precision(length);
    trace_print("             0x%.*x [%8lld] \"%*.*s\"", ADDRESS_PRECISION, trace_address(text),
                static_cast<long long>(length), shown, shown, text);
}

void trc_arg_text_nts(const char* text) {
    if (!text) return trc_arg_text_null();
    line_if_on("             0x%.*x [SQL_NTS] \"%s\"", ADDRESS_PRECISION, trace_address(text), text);
}

// Prints a zero address and a zero length in the same layout as a real text line.
void trc_arg_text_null() { line_if_on("             0x%.*x [%8d] NULL", ADDRESS_PRECISION, uint64_t{0}, 0); }

void trc_arg_masked(const void* p) { line_if_on("             0x%.*x XXXXXXX", ADDRESS_PRECISION, trace_address(p)); }

void trc_arg_password_masked() {
    line_if_on("             0x%.*x [%8d] XXXXXXX", ADDRESS_PRECISION, uint64_t{0}, 0);
}

// ---- connection lock ---------------------------------------------------------------

conn_call_lock::conn_call_lock(const conn_block* conn) {
    dbms_vector* vector = vector_of(conn);
    dbconstr* record = dbconstr_of(conn);
    // The lock is taken only when the connection has both an engine vector and a connect record
    // and the engine flag asks for it; otherwise lock_ stays null.
    if (!vector || !record) return;
    if ((static_cast<uint32_t>(vector->word32(BYTE_ENG_FLAGS)) & ENG_FLAG_HOLD_CONN_LOCK) == 0) return;
    lock_ = &record->lock;
    host_lock_acquire(module_host(), lock_);
}

// Releases only a lock that the constructor took, and copying is deleted, so one acquisition is
// never released twice.
conn_call_lock::~conn_call_lock() {
    if (lock_) host_lock_release(module_host(), lock_);
}

// ---- statement timer ----------------------------------------------------------------

namespace {

// False for a null context or a stopped timer; a fetch is also skipped while the fetch timer is
// off.
bool regular_timer_runs(const stmt_ctx* ctx, bool is_fetch) {
    return ctx && ctx->timer_on && !(is_fetch && ctx->fetch_timer_off);
}

void clock_read(uint64_t* slot) { host_call<svc::clock_read>(module_host(), slot); }

double clock_interval(const stmt_ctx* ctx) {
    return host_call<svc::clock_seconds>(module_host(), &ctx->timer_start, &ctx->timer_end);
}

void snapshot_line(const stmt_ctx* ctx, double seconds) {
    // The snapshot prints whole seconds, truncated, so 0.25 prints as 0.
    if (ctx->timer_snapshots && trace_switch_on(TRACE_STATEMENT_LOG))
        trace_print("DBMS_TIMER snapshot: %d seconds.", static_cast<int>(seconds));
}

// Reads the end time and measures from ctx->timer_start. last is replaced and total grows: a total
// of 1.5 with an interval of 0.25 leaves last at 0.25 and total at 1.75.
void add_interval(stmt_ctx* ctx, timer_pair* pair) {
    clock_read(&ctx->timer_end);
    double seconds = clock_interval(ctx);
    pair->last = seconds;
    pair->total += seconds;
    snapshot_line(ctx, seconds);
}

}  // namespace

void stmt_timer_start(stmt_ctx* ctx, bool is_fetch) {
    if (regular_timer_runs(ctx, is_fetch)) clock_read(&ctx->timer_start);
}

// Writes the same timer_start as the regular start, so when both run the later start wins and both
// stops measure from it.
void stmt_timer_fine_start(stmt_ctx* ctx) {
    if (ctx && ctx->timer_on && trace_switch_on(TRACE_FINE_TIMING)) clock_read(&ctx->timer_start);
}

void stmt_timer_stop(stmt_ctx* ctx, timer_pair* pair, bool is_fetch) {
    if (regular_timer_runs(ctx, is_fetch)) add_interval(ctx, pair);
}

// Answers true whenever the context exists and fine timing is on, even with the timer off; in that
// case nothing is added to fine.
bool stmt_timer_fine_stop(stmt_ctx* ctx, timer_pair* fine) {
    if (!ctx || !trace_switch_on(TRACE_FINE_TIMING)) return false;
    if (ctx->timer_on) add_interval(ctx, fine);
    return true;
}

void stmt_timer_time_line(timer_pair* fine, const char* format, bool has_rows, int64_t rows) {
    if (trace_switch_on(TRACE_TIMING_LINES)) {
        if (has_rows)
            trace_print(format, TRACE_PREFIX, static_cast<int>(rows), fine->total);
        else
            trace_print(format, TRACE_PREFIX, fine->total);
    }
    // Cleared after every call, printed or not, so the next fine-timed call starts its total at
    // zero.
    fine->total = 0.0;
}
