// duopen: the stmt_state and read statement of an open, how its rows are
// fetched, the connection settings of the open and the sort method.
#include "engine/query/table_open.h"

#include <string>

#include "engine/core/conn_settings.h"
#include "records/driver_records.h"
#include "engine/core/env_settings.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/read_status.h"
#include "records/stmt_state.h"
#include "engine/write/held_autocommit.h"
#include "host/status_codes.h"

namespace {

// An update flag wins over output; neither gives INPUT.
const char* open_mode_word(uint32_t open_flags) {
    if (open_flags & OPEN_UPDATE_ANY) return "UPDATE";
    if (open_flags & OPEN_OUTPUT) return "OUTPUT";
    return "INPUT";
}

// Empty for a null name or a length of zero or less; the name serves only the traces.
std::string table_name_of(const stmt_ctx* ctx) {
    if (!ctx->table_name || ctx->table_name_length <= 0) return {};
    return std::string(ctx->table_name, static_cast<size_t>(ctx->table_name_length));
}

// The READBUFF entry that counts: the data-set entry when it holds a value,
// else the LIBNAME entry.
const optentry* readbuff_entry(const stmt_ctx* ctx) {
    // The data-set entry must be present to count; otherwise the libname entry is answered whether
    // present or not, and callers test present themselves.
    const optentry* ds = option_entry(&ctx->dataset_opts, DS_READBUFF);
    if (ds && ds->present) return ds;
    return option_entry(&ctx->conn->libname_opts, LIB_READBUFF);
}

int32_t new_sql_buffer(dbms_vector* vector, host_pool* pool, sql_buffer* buf) {
    // The default size is the vector word at eight times the size slot.
    const int32_t size = vector->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    return vector->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, buf, size);
}

struct open_call : settings_call {
    using settings_call::settings_call;
    // X_ENOMEM is traced by name and any other code as hex; rc is answered unchanged.
    int32_t exit(int32_t rc) const {
        if (rc == X_ENOMEM)
            trace("%s: Exit duopen, rc = X_ENOMEM", "SQLSRV");
        else
            trace("%s: Exit duopen, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        return rc;
    }
};

// The fetch method: block fetch (flag 0x1) or one row per fetch.
void choose_fetch_method(open_call& c, stmt_state* state) {
    stmt_ctx* ctx = c.ctx;
    const optentry* readbuff = readbuff_entry(ctx);
    int32_t rows = 0;
    if (readbuff && readbuff->present) option_integer(readbuff, &rows);
    state->rows_per_fetch = rows;
    const uint32_t dbms = c.dbms_type();

    if (ctx->open_flags & OPEN_UPDATE_ANY) {
        // Update opens use block fetch only with setpos updates outside DBMS_NETEZZA, and always
        // fetch one row at a time.
        if (!(dbms & DBMS_NETEZZA) && use_setpos_update(ctx) == 1) state->flags |= STATE_BLOCK_FETCH;
        state->rows_per_fetch = 1;
        return;
    }
    const bool given = readbuff && readbuff->given;
    // DBMS_DB2 without a given READBUFF still wants rows: rows stays 0, and an input open whose
    // driver has extended fetch gets block fetch with STATE_GUESS_ROWS.
    const bool rows_wanted = rows != 0 || ((dbms & DBMS_DB2) && !given);
    const bool can_block = c.info && (c.info->function_bits & FUNC_EXTENDEDFETCH);
    if (rows_wanted && (ctx->open_flags & OPEN_INPUT) && can_block) {
        state->flags |= STATE_BLOCK_FETCH;
        if (rows == 0) state->flags |= STATE_GUESS_ROWS;
    }
}

// BULKLOAD=YES at data-set level is refused where no loader serves it.
bool bulkload_refused(const open_call& c) {
    const optentry* bulkload = option_entry(&c.ctx->dataset_opts, DS_BULKLOAD);
    // Only the data-set option is tested; a libname BULKLOAD is not refused here.
    if (!bulkload || !bulkload->present || !option_is_word(bulkload, "YES")) return false;
    // Refused unless the source has the DBMS_DB2, DBMS_NETEZZA or DBMS_AZURE bit.
    return !(c.dbms_type() & (DBMS_DB2 | DBMS_NETEZZA | DBMS_AZURE));
}

// DRAVELLO's data-set option at position 1 names a bulk-copy handle to take
// over from the connection of the linked open.
constexpr int DVD_BULK_COPY_HANDLE = 1;
void take_over_bulk_copy_handle(const open_call& c) {
    // The take-over needs CONN_OPEN_FLAG_4 on the record, a present entry at position 1, and a
    // linked open with a connection string record.
    if (!c.record || !(c.record->flags & CONN_OPEN_FLAG_4)) return;
    const optpair& ds = c.ctx->dataset_opts;
    if (!ds.dravello_table || ds.dravello_count <= DVD_BULK_COPY_HANDLE || !ds.dravello_table[DVD_BULK_COPY_HANDLE].present)
        return;
    const linked_table* linked = c.ctx->linked;
    if (!linked || !linked->conn || !linked->conn->pdbconstr) return;
    c.record->bcp_handle = static_cast<const dbconstr*>(linked->conn->pdbconstr)->bcp_handle;
}

// ZOR_ODBC_SORT_METHOD: "ZOR..." sorts as the host does, "DBMS..." as the
// data source does; one character or anything else changes nothing.
void apply_sort_method(stmt_state* state) {
    const setting_value v = setting_read("ZOR_ODBC_SORT_METHOD");
    // A value shorter than two characters changes nothing.
    if (!v.set || v.length < 2) return;
    const std::string_view text(v.text, static_cast<size_t>(v.read));
    // The text spans read bytes while the length test used length; ZORX sorts as the host does,
    // DBMS1 as the data source does.
    if (text.starts_with("ZOR"))
        state->flags |= STATE_SORT_BY_HOST;
    else if (text.starts_with("DBMS"))
        state->flags &= ~STATE_SORT_BY_HOST;
}

}  // namespace

int32_t duopen(stmt_ctx* ctx) {
    ctx->error.kind = ERRKIND_CLEARED;
    open_call c(ctx);
    const std::string table = table_name_of(ctx);
    const char* mode = open_mode_word(ctx->open_flags);
    if (!table.empty())
        c.trace("%s: Enter duopen, table is %s, openmode is %s, statement %d, connection %d", "SQLSRV", table.c_str(),
                mode, ctx->statement_number, c.conn->connection_number);
    else
        c.trace("%s: Enter duopen, openmode is %s, statement %d, connection %d", "SQLSRV", mode,
                ctx->statement_number, c.conn->connection_number);

    dbms_vector* vector = c.conn->vector;
    auto* pool = static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL));
    // Zero-filled, so every flag starts clear and the read statement pointer starts null.
    auto* state = static_cast<stmt_state*>(pool_alloc(pool, sizeof(stmt_state), POOL_ZERO));
    if (!state) return c.exit(X_ENOMEM);
    // The state is attached before its buffers are made, so an early failure exit leaves
    // ctx->state pointing at a partly built state.
    ctx->state = state;
    c.state = state;
    // Starts at -1 rather than the zero fill.
    state->isolation = -1;
    int32_t rc = new_sql_buffer(vector, pool, &state->sql);
    if (rc != 0) return c.exit(rc);

    state->read_stmt = static_cast<stmt_rec*>(pool_alloc(pool, sizeof(stmt_rec), POOL_ZERO));
    if (!state->read_stmt) return c.exit(X_ENOMEM);
    rc = new_sql_buffer(vector, pool, &state->read_stmt->sql);
    if (rc != 0) return c.exit(rc);

    // The fetch method is chosen before the connection settings are applied.
    choose_fetch_method(c, state);
    if (!table.empty())
        c.trace(state->flags & STATE_BLOCK_FETCH ? "%s: Using EXTENDED FETCH for file %s on connection %d"
                                                 : "%s: Using FETCH for file %s on connection %d",
                "SQLSRV", table.c_str(), c.conn->connection_number);

    rc = setconloc(ctx);
    if (rc != 0) return c.exit(rc);
    // An update or delete changes rows under its cursor.
    if (ctx->open_flags & OPEN_UPDATE_ANY) hold_autocommit(c);
    // The refusal comes after setconloc and any autocommit hold have already run.
    if (bulkload_refused(c)) return c.exit(DBU_BULKLOAD);
    if (!(c.dbms_type() & DBMS_AZURE)) take_over_bulk_copy_handle(c);
    // The DBMS_DB2 and DBMS_ORACLE default is set first so that the environment setting applied
    // next can override it.
    if (c.dbms_type() & (DBMS_DB2 | DBMS_ORACLE)) state->flags |= STATE_SORT_BY_HOST;
    apply_sort_method(state);
    return c.exit(0);
}
