// Building and freeing the function pass-down map of a connection.
#include <climits>
#include <cstring>

#include "engine/core/func_map.h"
#include "engine/core/func_map_rows.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Engine name given to the option parser and printed in the list trace; its length is sizeof minus
// the terminator, 6.
constexpr char k_engine[] = "SQLSRV";

enum class map_mode { builtin, all, replace, append };

// A failed parse, meaning a non-zero status, or an unknown kind falls back to built-in rows alone,
// so a bad option value gives the built-in map rather than an error.
map_mode mode_of(const sql_functions_answer& answer) {
    if (answer.status != 0) return map_mode::builtin;
    switch (answer.kind) {
        case SQLFN_ALL: return map_mode::all;
        case SQLFN_EXTERNAL_REPLACE: return map_mode::replace;
        case SQLFN_EXTERNAL_APPEND: return map_mode::append;
        default: return map_mode::builtin;
    }
}

// Only these two modes open and read an external function list.
bool external(map_mode mode) { return mode == map_mode::replace || mode == map_mode::append; }

// A name of the answer, terminated within its buffer whatever the answer holds.
template <size_t N>
void copy_name(char (&to)[N], const char (&from)[N]) {
    // At most N-1 bytes are taken, so the terminator always fits: with N of 9 and no zero in from,
    // 8 bytes are copied and to[8] is set to 0.
    const size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

struct list_names {
    char libref[FNLIST_LIBREF_MAX + 1];
    char member[FNLIST_MEMBER_MAX + 1];
};

// Opens the list to learn its row count before the map is sized; a negative count is refused with
// HOST_EBADARG so it cannot shrink the allocation made in build_func_map.
int32_t open_list(conn_block* conn, map_mode mode, const list_names& names, fnlist_record* list) {
    const auto open = conn->vector->op<eng_fnlist_open_fn>(SLOT_ENG_FNLIST_OPEN);
    if (!open) return X_ENOSUP;
    int32_t rc = open(names.libref, names.member, conn->pool, list);
    if (rc == 0 && list->row_count < 0) rc = HOST_EBADARG;
    const host_vector* hv = module_host();
    if (rc == 0 && host_trace_on(hv, TRACE_DRIVER)) {
        if (mode == map_mode::replace)
            host_call<svc::trace_printf>(hv, "External Function List trace:REPLACE with functions from INPUT dataset.");
        else
            host_call<svc::trace_printf>(hv, "External Function List trace:APPEND functions from INPUT dataset.");
    }
    return rc;
}

// *out and conn->func_map are set only on success; conn->func_map is set here so free_func_map can
// release a half-built map when a later step fails.
int32_t allocate_map(conn_block* conn, int64_t rows, func_map** out) {
    *out = nullptr;
    // The count plus one must fit in int32_t; a larger count fails as out of memory before
    // anything is sized.
    if (rows + 1 > INT32_MAX) return X_ENOMEM;
    auto* map = static_cast<func_map*>(pool_alloc(conn->pool, func_map_block_bytes(rows), POOL_ZERO6));
    if (!map) return X_ENOMEM;
    // The rows live in the same block, right after the header, so one pool_free releases both.
    map->rows = reinterpret_cast<func_map_row*>(reinterpret_cast<char*>(map) + sizeof(func_map));
    map->row_count = 0;
    conn->func_map = map;
    *out = map;
    return 0;
}

// PostgreSQL drivers that report no numeric functions, or only NOW among the
// time-date functions, get the functions PostgreSQL has; the shared record
// keeps them for every later connection.
void postgresql_masks(dbms_info* info) {
    if (!(info->dbms_type & DBMS_POSTGRESQL)) return;
    if (info->numeric_functions == 0) info->numeric_functions = 0x8FF6F;
    if (info->timedate_functions == 1) info->timedate_functions = 0x1F6F;
}

int32_t read_list(conn_block* conn, map_mode mode, const list_names& names, func_map* map, fnlist_record* list) {
    const auto read = conn->vector->op<eng_fnlist_read_fn>(SLOT_ENG_FNLIST_READ);
    if (!read) return X_ENOSUP;
    // Replace writes the list from row 0, and append writes behind the built-in rows already
    // present. With 30 built-in rows and a list of 5, the list fills rows 30 to 34 and row_count
    // becomes 35, within the list count plus FUNC_MAP_BUILTIN_ROOM that was allocated.
    list->rows = mode == map_mode::replace ? map->rows : map->rows + map->row_count;
    // row_count is raised before the read, so after a failed read it counts rows never filled;
    // build_func_map then frees the whole map.
    map->row_count += list->row_count;
    const int32_t rc = read(list);
    const host_vector* hv = module_host();
    if (rc == 0 && host_trace_on(hv, TRACE_ODBC_CALLS))
        host_call<svc::trace_printf>(hv, "%s: DBMS Function passthru' List loaded from EXTERNAL ZOR Dataset:%s.%s",
                                     k_engine, names.libref, names.member);
    return rc;
}

// The first branch whose type bit matches chooses the base capability bits. For SQL Server, the
// DB2 variants and Oracle it also sets map_flags; the other branches leave map_flags as allocated.
void set_header(func_map* map, const dbms_info& info) {
    const uint32_t type = info.dbms_type;
    uint64_t caps = 0;
    if (type & DBMS_SQLSERVER) {
        caps = 0x10000080;
        map->map_flags = FNMAP_SQLSERVER;
    } else if (type & DBMS_DB2_PLAIN) {
        caps = 0x14000044;
    } else if (type & (DBMS_DB2_UDB | DBMS_AS)) {
        map->map_flags = FNMAP_DB2_VARIANTS;
        caps = 0x20040 | 0x14000000;
        // The extra bit needs both the DBMS and the driver at version 11 or later; DBMS 11 with
        // driver 10 gets none.
        if (info.dbms_version >= 11 && info.driver_version >= 11) caps |= 0x10000000000;
    } else if (type & DBMS_SYBASE) {
        caps = 0x4000081;
    } else if (type & DBMS_ORACLE) {
        map->map_flags = FNMAP_ORACLE;
        caps = 0x2000000 | 0x4800000;
        // Only Oracle versions below 9 get this bit.
        if (info.dbms_version < 9) caps |= 0x2;
    } else if (type & DBMS_MYSQL) {
        caps = 0x4008000;
    } else {
        caps = 0x10000010;
    }
    // PostgreSQL's bit is added on top of whichever branch matched, and 0x8000000 is added for
    // every DBMS.
    if (type & DBMS_POSTGRESQL) caps |= 0x4000000;
    map->fn_limit = FN_LIMIT;
    map->capabilities = caps | 0x8000000;
}

}  // namespace

// Reads the SQL_FUNCTIONS option through the engine's parse slot. status keeps the result, so
// build_func_map falls back to built-in rows when the parse failed.
int32_t read_sql_functions(conn_block* conn, sql_functions_answer* answer) {
    if (!answer) return HOST_EBADARG;
    *answer = sql_functions_answer{};
    const auto parse =
        conn && conn->vector ? conn->vector->op<eng_parse_sql_functions_fn>(SLOT_ENG_PARSE_SQL_FUNCTIONS) : nullptr;
    // The code is HOST_EBADARG without a connection or vector, and X_ENOSUP when the parse slot is
    // empty; in both cases the answer stays value-initialised.
    int32_t rc = !conn || !conn->vector ? HOST_EBADARG : X_ENOSUP;
    if (parse) {
        sql_functions_request request{};
        request.engine_name = k_engine;
        request.engine_name_len = static_cast<int32_t>(sizeof k_engine - 1);
        request.option_index = LIB_SQL_FUNCTIONS;
        request.options = &conn->libname_opts;
        rc = parse(&request);
        answer->kind = request.kind;
        // copy_name keeps a name that fills its whole buffer terminated.
        copy_name(answer->libref, request.libref);
        copy_name(answer->member, request.member);
    }
    answer->status = rc;
    return rc;
}

int32_t build_func_map(conn_block* conn, dbms_info* info, const sql_functions_answer* answer) {
    if (!conn || !conn->pool || !conn->vector || !info || !answer) return HOST_EBADARG;
    // Any earlier map is freed first, so a rebuild never holds two maps and a failed build leaves
    // conn->func_map null.
    free_func_map(conn);
    const map_mode mode = mode_of(*answer);
    list_names names{};
    copy_name(names.libref, answer->libref);
    copy_name(names.member, answer->member);

    fnlist_record list{};
    // The list is opened before allocation because its row count sizes the map.
    int32_t rc = external(mode) ? open_list(conn, mode, names, &list) : 0;
    int64_t rows = FUNC_MAP_BUILTIN_ROOM;
    if (mode == map_mode::replace) rows = list.row_count;
    // The sum is taken in 64 bits, so a huge list count cannot wrap before allocate_map checks it.
    if (mode == map_mode::append) rows = int64_t{list.row_count} + FUNC_MAP_BUILTIN_ROOM;
    func_map* map = nullptr;
    if (rc == 0) rc = allocate_map(conn, rows, &map);
    // Built-in rows come first, and replace mode has none. The PostgreSQL masks are patched before
    // the rows are chosen, because the row conditions read those masks.
    if (rc == 0 && mode != map_mode::replace) {
        postgresql_masks(info);
        append_builtin_rows(map, *info, mode == map_mode::all);
    }
    if (rc == 0 && external(mode)) rc = read_list(conn, mode, names, map, &list);
    // The header is written only once every row is in place.
    if (rc == 0) set_header(map, *info);
    if (rc != 0) free_func_map(conn);
    return rc;
}

// Does nothing without a connection or a map; clearing the pointer turns a second call into a
// no-op.
void free_func_map(conn_block* conn) {
    if (!conn || !conn->func_map) return;
    pool_free(conn->pool, conn->func_map, -1, POOL_FREE_UNSIZED);
    conn->func_map = nullptr;
}
