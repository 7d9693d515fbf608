// The set-up of a threaded read: the shared record the threads read
// (duyotini), the questions DRAVELLO asks about the open (duyoeinf), and
// the record's release (duyotfree), which also gives a shared library
// connection back the settings the threads changed.
#include <strings.h>

#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/driver_facts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/cut_values.h"
#include "engine/query/column_record.h"
#include "engine/query/dates_outside.h"
#include "engine/query/read_status.h"
#include "records/stmt_state.h"
#include "engine/query/number_fetch.h"
#include "engine/query/threaded_read.h"
#include "engine/query/time_fetch.h"
#include "engine/query/yot_snapshot.h"
#include "engine/query/yot_thread.h"
#include "records/yot_info.h"
#include "host/module_globals.h"

namespace {

// Position of the connection-sharing entry in the library's DRAVELLO option table. It is used only
// when the table holds more entries than this index.
constexpr int DV_LIB_CONNECTION_SHARING = 2;
// ODBC connection attribute codes for isolation and access mode. They are read at set-up and
// written back at release.
constexpr int32_t ATTR_TXN_ISOLATION = 108;
constexpr int32_t ATTR_ACCESS_MODE = 101;
// For DB2 without READBUFF, rows per fetch is this byte count divided by the row width. With
// 4096-byte rows that gives 262144 / 4096 = 64 rows.
constexpr int64_t DB2_GUESS_BYTES = 0x40000;
constexpr int32_t ROWS_PER_FETCH_LIMIT = 32767;

template <typename... Args>
void trace(const host_vector* hv, const char* format, Args... args) {
    // Formatting happens only while driver tracing is on.
    if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, args...);
}

std::string table_name(const stmt_ctx* ctx) {
    // The name is not terminated, so its length bounds the copy. A missing name or a non-positive
    // length gives an empty string.
    if (!ctx->table_name || ctx->table_name_length <= 0) return {};
    return std::string(ctx->table_name, static_cast<size_t>(ctx->table_name_length));
}

// Every thread shares the library's connection only when the user asked
// for a shared or global connection; otherwise each makes its own.
int32_t connection_mode(const conn_block* conn) {
    const optpair& lib = conn->libname_opts;
    // Returns 1, meaning each thread makes its own connection, when the table is too short to hold
    // the entry or the option was not given.
    if (!lib.dravello_table || lib.dravello_count <= DV_LIB_CONNECTION_SHARING) return 1;
    const optentry& entry = lib.dravello_table[DV_LIB_CONNECTION_SHARING];
    if (!entry.given || !entry.value || !entry.value->value.text) return 1;
    const counted_text& v = entry.value->value;
    const auto is = [&](const char* word) {
        // The match ignores case and must cover the whole word, so "shared" matches but "sharedx"
        // does not.
        return v.length == static_cast<int32_t>(std::strlen(word)) && strncasecmp(v.text, word, v.length) == 0;
    };
    return is("SHARED") || is("GLOBAL") ? 0 : 1;
}

const optentry* readbuff_entry(const stmt_ctx* ctx) {
    const optentry* ds = option_entry(&ctx->dataset_opts, DS_READBUFF);
    // The dataset's READBUFF wins only when it is present and has a value; otherwise the library's
    // entry is used.
    if (ds && ds->present && ds->value) return ds;
    return option_entry(&ctx->conn->libname_opts, LIB_READBUFF);
}

int64_t rows_per_fetch(const stmt_ctx* ctx, uint32_t dbms, int64_t data_width) {
    const optentry* readbuff = readbuff_entry(ctx);
    int32_t rows = 0;
    // With no usable entry, rows stays 0 and the clamp below turns it into 1.
    if (readbuff && readbuff->present) option_integer(readbuff, &rows);
    int64_t result = rows;
    if ((dbms & DBMS_DB2) && !(readbuff && readbuff->given)) {
        // A width above 262144 or of zero gives one row per fetch. The statement's own
        // rows_per_fetch is also capped at 32767.
        result = data_width > DB2_GUESS_BYTES || data_width <= 0 ? 1 : DB2_GUESS_BYTES / data_width;
        if (auto* state = static_cast<stmt_state*>(ctx->state); state && state->rows_per_fetch > ROWS_PER_FETCH_LIMIT)
            state->rows_per_fetch = ROWS_PER_FETCH_LIMIT;
    }
    // A zero or negative result becomes 1, so a fetch always asks for at least one row.
    return result < 1 ? 1 : result;
}

int32_t fill_columns(const stmt_ctx* ctx, const dbms_info* dbms, yot_info* info) {
    const table_desc* table = ctx->table;
    const bool requested = table->requested_count > 0;
    // When a subset is requested, entry k maps through table->requested; otherwise it is visible
    // column k.
    info->column_count = requested ? table->requested_count : table->visible_count;
    // With no columns it succeeds with a null array and a data width of 0.
    if (info->column_count <= 0) return 0;
    info->columns = static_cast<yot_column*>(
        pool_alloc(ctx->pool, info->column_count * static_cast<int64_t>(sizeof(yot_column)), POOL_ZERO));
    if (!info->columns) return X_ENOMEM;
    int64_t width = 0;
    for (int64_t k = 0; k < info->column_count; ++k) {
        const table_column& column = table->columns[requested ? table->requested[k] : k];
        const auto* record = static_cast<const column_record*>(column.column_record);
        yot_column& entry = info->columns[k];
        entry.sql_type = record ? record->sql_type : 0;
        if (record) entry.number_fetch = static_cast<uint8_t>(number_fetch_of(record->desc));
        entry.fetch_form = static_cast<uint8_t>(datetime_fetch_of(dbms, entry.sql_type));
        // The types -2 to -4 are ODBC BINARY, VARBINARY and LONGVARBINARY.
        entry.binary_as_text = entry.sql_type >= -4 && entry.sql_type <= -2 &&
                               driver_has(dbms, driver_fact::binary_decoded_from_literal_text);
        entry.host_length = column.value_length;
        entry.format_class = column.format_class;
        entry.value_offset = column.value_offset;
        // Dates outside the calendar and numbers that are no finite double
        // are counted under the open's column.
        const bool number = (entry.sql_type >= 2 && entry.sql_type <= 8) || (entry.sql_type >= -7 && entry.sql_type <= -5);
        if (number || entry.sql_type == 91 || entry.sql_type == 92 || entry.sql_type == 93)
            date_column_alias(&entry, &column);
        // Rounds the value's end up to the next multiple of 8, adding a full 8 when it is already
        // aligned. Offset 10 with length 5 gives 23 & ~7 = 16, while an end of 16 gives 24.
        const int64_t end = (entry.value_offset + entry.host_length + 8) & ~int64_t{7};
        if (end > width) width = end;
        // struct_bytes adds up each column's datetime work area and is later added into the row
        // size.
        info->struct_bytes += yot_datetime_area_bytes(entry);
    }
    info->data_width = width;
    return 0;
}

void free_info(host_pool* pool, yot_info* info) {
    if (!info) return;
    // The column array is freed with the size it was allocated with.
    if (info->columns) pool_free(pool, info->columns, info->column_count * static_cast<int64_t>(sizeof(yot_column)));
    pool_free(pool, info, sizeof(yot_info));
}

// The library connection's current settings, so the end of a read that
// shares it can give them back.
void save_connection_settings(const dbconstr* record, yot_info* info) {
    // -1 marks a setting that was not read, which restore then skips. Settings are saved only for
    // a shared connection, mode 0, that has a handle.
    info->saved_isolation = -1;
    info->saved_access_mode = -1;
    if (info->connection_mode != 0 || !record || !record->hdbc) return;
    diag_record diag{};
    int32_t value = 0;
    if (odbc_ok(info->raw.get_connect_attr(record->hdbc, ATTR_TXN_ISOLATION, &value, sizeof value, &diag)))
        info->saved_isolation = value;
    value = 0;
    if (odbc_ok(info->raw.get_connect_attr(record->hdbc, ATTR_ACCESS_MODE, &value, sizeof value, &diag)))
        info->saved_access_mode = value;
}

void restore_connection_settings(const dbconstr* record, const yot_info* info) {
    if (info->connection_mode != 0 || !record || !record->hdbc) return;
    diag_record diag{};
    // Isolation is given back only when the read carries a level of its own. Access mode is given
    // back whenever it was read.
    if (info->isolation != -1 && info->saved_isolation != -1)
        (void)info->raw.set_connect_attr(record->hdbc, ATTR_TXN_ISOLATION,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(info->saved_isolation)),
                                         ODBC_INTEGER_VALUE, &diag);
    if (info->saved_access_mode != -1)
        (void)info->raw.set_connect_attr(record->hdbc, ATTR_ACCESS_MODE,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(info->saved_access_mode)),
                                         ODBC_INTEGER_VALUE, &diag);
}

// One given option's primary name into the answer of question 138.
void add_given(yot_option_list* list, const optentry* entry) {
    // Entries that were not given, or have no primary name, are skipped.
    if (!entry || !entry->given || entry->name_count <= 0 || !entry->names[0]) return;
    // Once the list is full, later names are dropped.
    if (list->count >= YOT_OPTION_LIST_ENTRIES) return;
    yot_option_name& out = list->entries[list->count++];
    // The name may be cut to YOT_OPTION_NAME_BYTES and is not terminated; the length field holds
    // its size.
    const size_t n = std::min(std::strlen(entry->names[0]), static_cast<size_t>(YOT_OPTION_NAME_BYTES));
    std::memcpy(out.name, entry->names[0], n);
    out.length = static_cast<int16_t>(n);
}

const optentry* dravello_entry(const optpair* pair, int position) {
    // Returns null for a position past the end of the table.
    if (!pair || !pair->dravello_table || position >= pair->dravello_count) return nullptr;
    return pair->dravello_table + position;
}

const optentry* given_or(const optentry* first, const optentry* second) {
    // The second entry is returned even when it was not given; add_given then checks it.
    return first && first->given ? first : second;
}

void given_options(const stmt_ctx* ctx, yot_option_list* list) {
    const optpair* lib = &ctx->conn->libname_opts;
    const optpair* ds = &ctx->dataset_opts;
    list->count = 0;
    // The positions index the DRAVELLO tables. In each pair, the library's entry is used when
    // given, else the dataset's.
    for (int position : {2, 5, 30}) add_given(list, dravello_entry(lib, position));
    add_given(list, given_or(dravello_entry(lib, 20), dravello_entry(ds, 19)));
    for (int position : {8, 9}) add_given(list, dravello_entry(lib, position));
    add_given(list, given_or(dravello_entry(lib, 17), dravello_entry(ds, 14)));
    add_given(list, given_or(dravello_entry(lib, 0), dravello_entry(ds, 17)));
    add_given(list, dravello_entry(lib, 19));
    for (int position : {8, 6, 7, 9, 5, 4}) add_given(list, dravello_entry(ds, position));
    add_given(list, given_or(option_entry(lib, LIB_SCHEMA), option_entry(ds, DS_SCHEMA)));
    add_given(list, given_or(option_entry(lib, LIB_QUALIFIER), option_entry(ds, DS_QUALIFIER)));
}

}  // namespace

int32_t duyotini(stmt_ctx* ctx, yot_host_read* read) {
    const host_vector* hv = module_host();
    trace(hv, "%s: Enter duyotini, table is %s, statement %d, connection %d", "SQLSRV", table_name(ctx).c_str(),
          ctx->statement_number, ctx->conn->connection_number);
    // The read is marked prepared before any step can fail, and info stays null until every step
    // succeeds.
    read->flags |= YOTREAD_PREPARED;
    read->info = nullptr;
    auto* record = static_cast<dbconstr*>(ctx->conn->pdbconstr);
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    const auto* engine = static_cast<const engine_ctx*>(ctx->conn->vector->slot(SLOT_ENG_PRIVATE));
    // With no record or DBMS info the type word is 0, so the DB2 rule in rows_per_fetch is not
    // applied.
    const uint32_t dbms = record && record->dbms_info ? record->dbms_info->dbms_type : 0;

    auto* info = static_cast<yot_info*>(pool_alloc(ctx->pool, sizeof(yot_info), 0));
    int32_t rc = info ? 0 : X_ENOMEM;
    if (rc == 0) {
        // The record is allocated without POOL_ZERO, so it is cleared here; the -1 markers are set
        // by the later steps.
        std::memset(info, 0, sizeof *info);
        info->connection_mode = connection_mode(ctx->conn);
        rc = fill_columns(ctx, record ? record->dbms_info : nullptr, info);
    }
    if (rc == 0) {
        info->rows_per_fetch = rows_per_fetch(ctx, dbms, info->data_width);
        // The row holds the data, the datetime areas and 8 bytes per column. Width 64 with no
        // areas and 3 columns gives 88 bytes.
        read->row_bytes = info->data_width + info->struct_bytes + 8 * info->column_count;
        info->isolation = state ? state->isolation : -1;
        info->henv = engine ? engine->henv : nullptr;
        info->uid = record ? record->uid.text : nullptr;
        info->pwd = record ? record->pwd.text : nullptr;
        // Fills info->raw with the ODBC calls that the save and the snapshot steps below use, so
        // it must come first.
        rc = odbc_call<ov_fill_raw_odbc_ops_fn>(hv, OV_FILL_RAW_ODBC_OPS, info);
    }
    // The settings are saved before the snapshot begins, so that begin keeps this isolation level
    // rather than its own reading.
    if (rc == 0) save_connection_settings(record, info);
    if (rc == 0) rc = yot_snapshot_begin(ctx, record, info);
    if (rc == 0)
        read->info = info;
    else
        free_info(ctx->pool, info);
    trace(hv, "%s: Exit duyotini, rc = 0x%.8x", "SQLSRV", rc_word(rc));
    return rc;
}

int32_t duyoeinf(void* caller, int32_t question, void* answer) {
    const host_vector* hv = module_host();
    // caller may be null; only the given-options question needs the statement.
    stmt_ctx* ctx = caller ? static_cast<yot_caller*>(caller)->ctx : nullptr;
    switch (question) {
        case YOEINF_THREADS_OK: *static_cast<int32_t*>(answer) = 1; return 0;
        case YOEINF_NO_LIMIT: *static_cast<int32_t*>(answer) = -1; return 0;
        case YOEINF_GIVEN_OPTIONS:
            if (!ctx) return HOST_EBADARG;
            given_options(ctx, static_cast<yot_option_list*>(answer));
            return 0;
        default:
            // Unknown questions are traced and answered with X_ENOSUP.
            trace(hv, "%s: Exit duyoeinf, rc = X_ENOSUP, what = %d", "SQLSRV", question);
            return X_ENOSUP;
    }
}

int32_t duyotfree(stmt_ctx* ctx, yot_host_read* read) {
    // Because read->info is cleared at the end, a second call returns 0 at once.
    if (!read || !read->info) return 0;
    const table_desc* table = ctx->table;
    // The requested map is passed only when a subset of columns was read, matching fill_columns.
    cut_values_report(read->info, table, table && table->requested_count > 0 ? table->requested : nullptr);
    auto* record = static_cast<dbconstr*>(ctx->conn->pdbconstr);
    yot_snapshot_end(ctx, record, read->info);
    // The snapshot's transaction ends before the saved access mode and level go back on the shared
    // connection.
    restore_connection_settings(record, read->info);
    for (int64_t k = 0; read->info->columns && k < read->info->column_count; ++k)
        date_column_alias_drop(&read->info->columns[k]);
    free_info(ctx->pool, read->info);
    read->info = nullptr;
    return 0;
}
