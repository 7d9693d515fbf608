// The entry points that two services hand out instead of making a call:
// the untraced ODBC calls of the threaded read and the worker routine.
#include "odbclayer/raw_call_table.h"

#include <type_traits>

#include "odbclayer/raw_odbc.h"

namespace {

// The opaque declarations kestrion sees must be the wrappers' own types.
#define SAME_AS_WRAPPER(field, wrapper) \
    static_assert(std::is_same_v<decltype(raw_odbc_ops::field), decltype(&wrapper)>, #wrapper)
SAME_AS_WRAPPER(alloc_dbc, raw_sqlallochandle_dbc);
SAME_AS_WRAPPER(connect, raw_sqlconnect);
SAME_AS_WRAPPER(alloc_stmt, raw_sqlallochandle_stmt);
SAME_AS_WRAPPER(set_connect_attr, raw_sqlsetconnectattr);
SAME_AS_WRAPPER(set_stmt_attr, raw_sqlsetstmtattr);
SAME_AS_WRAPPER(bind_col, raw_sqlbindcol);
SAME_AS_WRAPPER(exec_direct, raw_sqlexecdirect);
SAME_AS_WRAPPER(fetch, raw_sqlfetch);
SAME_AS_WRAPPER(free_stmt, raw_sqlfreestmt);
SAME_AS_WRAPPER(disconnect, raw_sqldisconnect);
SAME_AS_WRAPPER(get_connect_attr, raw_sqlgetconnectattr);
SAME_AS_WRAPPER(fetch_scroll, raw_sqlfetchscroll);
SAME_AS_WRAPPER(driver_connect, raw_sqldriverconnect);
#undef SAME_AS_WRAPPER

constexpr raw_odbc_ops k_raw_ops = {
    &raw_sqlallochandle_dbc, &raw_sqlconnect,      &raw_sqlallochandle_stmt, &raw_sqlsetconnectattr,
    &raw_sqlsetstmtattr,     &raw_sqlbindcol,      &raw_sqlexecdirect,       &raw_sqlfetch,
    &raw_sqlfreestmt,        &raw_sqldisconnect,   &raw_sqlgetconnectattr,   &raw_sqlfetchscroll,
    &raw_sqldriverconnect,
};

}  // namespace

int32_t fill_raw_odbc_ops(yot_info* info) {
    info->raw = k_raw_ops;
    return 0;
}

stmt_worker_fn get_stmt_worker() { return &stmt_worker; }
