// The data sources the driver manager knows, one per call.
#include <cstring>

#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trace_returned_text.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

void direction_line(int32_t direction) {
    // Only SQL_FETCH_FIRST is named as such; every other direction value is labelled
    // SQL_FETCH_NEXT.
    if (odbc_trace_on()) trc_arg_coded(direction, direction == SQL_FETCH_FIRST ? "SQL_FETCH_FIRST" : "SQL_FETCH_NEXT");
}

// A returned text and its length. Without a length address the text is
// printed up to its terminator, within the buffer.
void returned_text_lines(const SQLCHAR* text, int32_t capacity, const SQLSMALLINT* length) {
    const char* t = reinterpret_cast<const char*>(text);
    if (odbc_trace_on()) {
        // The shown length is *length when its address is given; otherwise it is the bytes before
        // the terminator, searched no further than the capacity, and a null text or a non-positive
        // capacity gives 0. For example, capacity 33, no length address and a buffer holding
        // "Sales" then a terminator give 5.
        const int64_t shown = length ? *length : (t ? static_cast<int64_t>(strnlen(t, capacity > 0 ? capacity : 0)) : 0);
        trc_arg_returned_text(t, shown, capacity);
    }
    trc_arg_number(capacity);
    trc_arg_out_number(length, length ? *length : 0);
}

}  // namespace

int32_t trc_sqldatasources(SQLHENV env, int32_t direction, SQLCHAR* name, int32_t name_capacity,
                           SQLSMALLINT* name_length, SQLCHAR* description, int32_t description_capacity,
                           SQLSMALLINT* description_length, diag_record* diag) {
    trc_enter("SQLDataSources");
    trc_arg_pointer(env);
    // ENTER lists the buffers by address only; their contents are read after the call.
    direction_line(direction);
    trc_arg_pointer(name);
    trc_arg_number(name_capacity);
    trc_arg_pointer(name_length);
    trc_arg_pointer(description);
    trc_arg_number(description_capacity);
    trc_arg_pointer(description_length);
    const int32_t rc = raw_sqldatasources(env, direction, name, name_capacity, name_length, description,
                                          description_capacity, description_length, diag);
    trc_exit("SQLDataSources", rc);
    trc_arg_pointer(env);
    direction_line(direction);
    // Name and description each go through their own capacity and length address, so either may be
    // traced without a length.
    returned_text_lines(name, name_capacity, name_length);
    returned_text_lines(description, description_capacity, description_length);
    return rc;
}
