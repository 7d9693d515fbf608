// The names the statement services' traces give their coded arguments. A
// value outside a table gets the table's fall-through text.
#include "odbclayer/trc_stmt_services.h"

#include <iterator>

namespace {

// SQL_API_ identifiers in runs of consecutive numbers.
struct function_id_run {
    // First code of the run; codes first to first + count - 1 map to names[0] onward.
    int32_t first;
    const char* const* names;
    int32_t count;
};

// Codes 1 to 24; the next run starts at 40, so 25 to 39 get the fall-through text.
constexpr const char* k_api_1[] = {
    "SQL_API_SQLALLOCCONNECT",  "SQL_API_SQLALLOCENV",      "SQL_API_SQLALLOCSTMT",   "SQL_API_SQLBINDCOL",
    "SQL_API_SQLCANCEL",        "SQL_API_SQLCOLATTRIBUTE",  "SQL_API_SQLCONNECT",     "SQL_API_SQLDESCRIBECOL",
    "SQL_API_SQLDISCONNECT",    "SQL_API_SQLERROR",         "SQL_API_SQLEXECDIRECT",  "SQL_API_SQLEXECUTE",
    "SQL_API_SQLFETCH",         "SQL_API_SQLFREECONNECT",   "SQL_API_SQLFREEENV",     "SQL_API_SQLFREESTMT",
    "SQL_API_SQLGETCURSORNAME", "SQL_API_SQLNUMRESULTCOLS", "SQL_API_SQLPREPARE",     "SQL_API_SQLROWCOUNT",
    "SQL_API_SQLSETCURSORNAME", "SQL_API_SQLSETPARAM",      "SQL_API_SQLTRANSACT",    "SQL_API_SQLBULKOPERATIONS",
};
constexpr const char* k_api_40[] = {
    "SQL_API_SQLCOLUMNS",          "SQL_API_SQLDRIVERCONNECT",    "SQL_API_SQLGETCONNECTOPTION",
    "SQL_API_SQLGETDATA",          "SQL_API_SQLGETFUNCTIONS",     "SQL_API_SQLGETINFO",
    "SQL_API_SQLGETSTMTOPTION",    "SQL_API_SQLGETTYPEINFO",      "SQL_API_SQLPARAMDATA",
    "SQL_API_SQLPUTDATA",          "SQL_API_SQLSETCONNECTOPTION", "SQL_API_SQLSETSTMTOPTION",
    "SQL_API_SQLSPECIALCOLUMNS",   "SQL_API_SQLSTATISTICS",       "SQL_API_SQLTABLES",
    "SQL_API_SQLBROWSECONNECT",    "SQL_API_SQLCOLUMNPRIVILEGES", "SQL_API_SQLDATASOURCES",
    "SQL_API_SQLDESCRIBEPARAM",    "SQL_API_SQLEXTENDEDFETCH",    "SQL_API_SQLFOREIGNKEYS",
    "SQL_API_SQLMORERESULTS",      "SQL_API_SQLNATIVESQL",        "SQL_API_SQLNUMPARAMS",
    "SQL_API_SQLPARAMOPTIONS",     "SQL_API_SQLPRIMARYKEYS",      "SQL_API_SQLPROCEDURECOLUMNS",
    "SQL_API_SQLPROCEDURES",       "SQL_API_SQLSETPOS",           "SQL_API_SQLSETSCROLLOPTIONS",
    "SQL_API_SQLTABLEPRIVILEGES",  "SQL_API_SQLDRIVERS",          "SQL_API_SQLBINDPARAMETER",
};
// Runs 1001 to 1003, 1005 to 1012, 1014 and 1016 to 1021; the codes between them, 1004, 1013 and
// 1015, are unnamed.
constexpr const char* k_api_1001[] = {"SQL_API_SQLALLOCHANDLE", "SQL_API_SQLBINDPARAM", "SQL_API_SQLCLOSECURSOR"};
constexpr const char* k_api_1005[] = {
    "SQL_API_SQLENDTRAN",     "SQL_API_SQLFREEHANDLE",  "SQL_API_SQLGETCONNECTATTR", "SQL_API_SQLGETDESCFIELD",
    "SQL_API_SQLGETDESCREC",  "SQL_API_SQLGETDIAGFIELD", "SQL_API_SQLGETDIAGREC",    "SQL_API_SQLGETENVATTR",
};
constexpr const char* k_api_1014[] = {"SQL_API_SQLGETSTMTATTR"};
constexpr const char* k_api_1016[] = {
    "SQL_API_SQLSETCONNECTATTR", "SQL_API_SQLSETDESCFIELD", "SQL_API_SQLSETDESCREC",
    "SQL_API_SQLSETENVATTR",     "SQL_API_SQLSETSTMTATTR",  "SQL_API_SQLFETCHSCROLL",
};

template <size_t N>
constexpr function_id_run run(int32_t first, const char* const (&names)[N]) {
    return {first, names, static_cast<int32_t>(N)};
}

constexpr function_id_run k_function_ids[] = {
    run(1, k_api_1),       run(40, k_api_40),     run(1001, k_api_1001),
    run(1005, k_api_1005), run(1014, k_api_1014), run(1016, k_api_1016),
};
// Pins three runs' sizes, since a run's last code follows from its length.
static_assert(std::size(k_api_1) == 24 && std::size(k_api_40) == 33 && std::size(k_api_1016) == 6);

// A table of consecutive codes from `first`, with its fall-through text.
template <size_t N>
const char* name_in(const char* const (&names)[N], int32_t first, int32_t code, const char* otherwise) {
    // Widened to 64 bits so a code far below first, such as INT32_MIN with first 1, cannot
    // overflow the subtraction; it comes out negative and falls through.
    const int64_t i = static_cast<int64_t>(code) - first;
    return i >= 0 && i < static_cast<int64_t>(N) ? names[i] : otherwise;
}

// Codes 1 to 8; 7 has no orientation, so its row holds the fall-through text and 8 lands on
// SQL_FETCH_BOOKMARK at index 7.
constexpr const char* k_orientations[] = {
    "SQL_FETCH_NEXT",     "SQL_FETCH_FIRST",    "SQL_FETCH_LAST",       "SQL_FETCH_PRIOR",
    "SQL_FETCH_ABSOLUTE", "SQL_FETCH_RELATIVE", "UNKNOWN FETCH TYPE!", "SQL_FETCH_BOOKMARK",
};
// Codes 0 to 7, SQL_POSITION being 0; 4 to 7 are the operations trc_position.cpp sends to
// SQLBulkOperations.
constexpr const char* k_operations[] = {
    "SQL_POSITION", "SQL_REFRESH",          "SQL_UPDATE",            "SQL_DELETE",
    "SQL_ADD",      "SQL_UPDATE_BY_BOOKMARK", "SQL_DELETE_BY_BOOKMARK", "SQL_FETCH_BY_BOOKMARK",
};
constexpr const char* k_lock_types[] = {"SQL_LOCK_NO_CHANGE", "SQL_LOCK_EXCLUSIVE", "SQL_LOCK_UNLOCK"};

}  // namespace

const char* sql_function_id_name(int32_t function_id) {
    // Scans the runs in order; a code below 1, between runs or past 1021 gets the fall-through
    // text. For 42, the run from 40 gives names[2], SQL_API_SQLGETCONNECTOPTION.
    for (const auto& r : k_function_ids)
        if (function_id >= r.first && function_id < r.first + r.count) return r.names[function_id - r.first];
    return "UNKNOWN FUNCTION ID!";
}

const char* fetch_orientation_name(int32_t orientation) {
    // Orientation 0 gives index -1 and 9 gives index 8, both outside the table.
    return name_in(k_orientations, 1, orientation, "UNKNOWN FETCH TYPE!");
}

const char* position_operation_name(int32_t operation) {
    return name_in(k_operations, 0, operation, "UNKNOWN OPERATION TYPE!");
}

// Lock types 0 to 2; others get "UNKNOWN!!", the same text unknown parameter directions get.
const char* position_lock_name(int32_t lock_type) { return name_in(k_lock_types, 0, lock_type, "UNKNOWN!!"); }

const char* param_direction_name(int32_t direction) {
    switch (direction) {
    case SQL_PARAM_INPUT: return "SQL_PARAM_INPUT";
    case SQL_PARAM_INPUT_OUTPUT: return "SQL_PARAM_INPUT_OUTPUT";
    case SQL_PARAM_OUTPUT: return "SQL_PARAM_OUTPUT";
    default: return "UNKNOWN!!";
    }
}
