// Cursor name, cancel, row count and more results.
#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trace_returned_text.h"
#include "odbclayer/trc_stmt_services.h"

int32_t trc_sqlgetcursorname(stmt_ctx* /*ctx*/, SQLHSTMT stmt, SQLCHAR* name, int32_t capacity, SQLSMALLINT* length,
                             diag_record* diag) {
    // ENTER shows only addresses; the name buffer and the length are read after the call.
    trc_enter("SQLGetCursorName");
    trc_arg_pointer(stmt);
    trc_arg_pointer(name);
    trc_arg_number(capacity);
    trc_arg_pointer(length);
    const int32_t rc = raw_sqlgetcursorname(stmt, name, capacity, length, diag);
    trc_exit("SQLGetCursorName", rc);
    trc_arg_pointer(stmt);
    // The buffer is shown whole, as wide as the caller made it.
    trc_arg_returned_text(reinterpret_cast<const char*>(name), capacity, capacity);
    trc_arg_number(capacity);
    // A null length address prints 0 rather than being dereferenced.
    trc_arg_out_number(length, length ? *length : 0);
    return rc;
}

int32_t trc_sqlcancel(SQLHSTMT stmt, diag_record* diag) {
    trc_enter("SQLCancel");
    trc_arg_pointer(stmt);
    // Cancel has no output, so EXIT repeats only the handle.
    const int32_t rc = raw_sqlcancel(stmt, diag);
    trc_exit("SQLCancel", rc);
    trc_arg_pointer(stmt);
    return rc;
}

int32_t trc_sqlrowcount(SQLHSTMT stmt, SQLLEN* count, diag_record* diag) {
    trc_enter("SQLRowCount");
    trc_arg_pointer(stmt);
    trc_arg_pointer(count);
    const int32_t rc = raw_sqlrowcount(stmt, count, diag);
    trc_exit("SQLRowCount", rc);
    trc_arg_pointer(stmt);
    trc_arg_out_number(count, count ? *count : 0);
    return rc;
}

int32_t trc_sqlmoreresults(SQLHSTMT stmt, diag_record* diag) {
    trc_enter("SQLMoreResults");
    trc_arg_pointer(stmt);
    // SQLMoreResults is called directly rather than through a raw wrapper, so this function
    // gathers the statement's diagnostics itself below.
    const int32_t rc = SQLMoreResults(stmt);
    trc_exit("SQLMoreResults", rc);
    trc_arg_pointer(stmt);
    // No further result is an answer, not a failure.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) collect_diag(nullptr, nullptr, stmt, DIAG_TEXT_LIMIT, diag);
    return rc;
}
