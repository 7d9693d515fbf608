// The bulk-copy insert. Every column of the table is bound, in table order,
// to a slot of the statement's own row buffer: a converted value (a date
// as text, an INTEGER as 32 bits, a cut or substituted text) is written
// there and never into the host's row, which the host still owns.
#include "engine/write/bulk_copy_insert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/bulk/external_load.h"
#include "engine/bulk/loader_values.h"
#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/read_status.h"
#include "engine/query/sql_types.h"
#include "engine/query/table_manage.h"
#include "engine/text/text_datetime.h"
#include "engine/write/row_insert.h"
#include "host/bulk_copy.h"
#include "host/encodings.h"
#include "host/host_objects.h"

static_assert(offsetof(dbconstr, bcp_handle) == BCP_CONN_HANDLE_OFFSET);
static_assert(offsetof(dbconstr, flags) == BCP_CONN_FLAGS_OFFSET);
static_assert(CONN_BULK_COPY == BCP_CONN_FLAG);

namespace {

constexpr int DVD_UPDATE_LOCK = 11;
constexpr int DVL_UPDATE_LOCK = 7;
constexpr int DVD_BLANK_VALUES = 6;
constexpr int DVD_BLANK_TEXT = 7;
constexpr int32_t SS_TIME2 = -154;
constexpr status_t DBU_TRANSCODE_FAILED = status_of(0x801278E5u);
constexpr int32_t HINTS_EXTRA = 10;
constexpr char TABLOCK[] = "TABLOCK";

// A TIME value before driver version 10 is sent as "hh:mm:ss" text: the
// older servers' time type takes no fraction. The one place of that choice.
constexpr int32_t TIME_TEXT_NEW = 16;
constexpr int32_t TIME_TEXT_OLD = 8;

host_pool* engine_pool(const settings_call& c) { return static_cast<host_pool*>(c.conn->vector->slot(SLOT_ENG_POOL)); }
host_pool* own_pool(const settings_call& c) { return c.ctx->pool ? c.ctx->pool : engine_pool(c); }
void* handle_of(const settings_call& c) { return c.record->bcp_handle; }

bool is_number(int type) {
    return (type >= 2 && type <= 8) || type == sqlt::BIGINT || type == sqlt::TINYINT || type == sqlt::BIT;
}
bool is_binary(int type) { return type == -4 || type == -3 || type == -2; }
bool is_wide(int type) { return type == -10 || type == -9 || type == -8; }
bool utf8_session(const settings_call& c) { return c.hv->locale && c.hv->locale->session_encoding == ENC_UTF8; }
bool driver_10(const settings_call& c) { return c.info && c.info->driver_version >= 10; }

const optentry* present_entry(const optentry* ds, const optentry* lib) { return ds && ds->present ? ds : lib; }

// TIMESTAMP in the 16-byte structure, else as ISO text: the binding and the
// conversion both ask this, so they always agree.
bool timestamp_binary(const insert_call& c, const table_column& t) {
    return !(c.dbms_type() & DBMS_DRIVER_SQLSRV32) && driver_10(c) && t.format_decimals > 3;
}

// The DBMS timestamp length: the size the data source gives its TIMESTAMP
// type, 19 when that is 20 or less.
int32_t timestamp_text_length(const insert_call& c) {
    const int32_t size = c.info ? c.info->type_table[dbms_type_index(sqlt::TIMESTAMP)].column_size : 0;
    return size <= 20 ? 19 : size;
}

bool integer_column(const insert_call& c, const column_record& r) {
    if (effective_type(r) != sqlt::INTEGER && r.sql_type != sqlt::INTEGER) return false;
    const bool numeric_declared = r.declared_sql_type == sqlt::NUMERIC || r.declared_sql_type == sqlt::DECIMAL;
    return !(numeric_declared && (c.state->flags & STATE_CREATED_HERE));
}

int64_t text_length(const table_column& t, const column_record& r) {
    if (t.host_kind == HOST_KIND_VARYING) return t.varying_max_length;
    return r.host_length ? r.host_length : t.value_length;
}

// The bulk-copy type of the column and the length its slot is bound with.
void column_kind(const insert_call& c, const table_column& t, const column_record& r, int32_t* type, int64_t* length) {
    const int sql = r.sql_type;
    *type = BCP_SQLCHARACTER;
    if (sql == sqlt::DATE) *length = 10;
    else if (sql == sqlt::TIME) *length = driver_10(c) ? TIME_TEXT_NEW : TIME_TEXT_OLD;
    else if (sql == SS_TIME2) *length = TIME_TEXT_NEW;
    else if (sql == sqlt::TIMESTAMP) {
        if (timestamp_binary(c, t)) {
            *type = BCP_SQLDATETIME2N;
            *length = sizeof(odbc_timestamp);
        } else {
            *length = timestamp_text_length(c);
        }
    } else if (integer_column(c, r)) {
        *type = BCP_SQLINTN;
        *length = 4;
    } else if (is_number(sql)) {
        *type = BCP_SQLFLT8;
        *length = 8;
    } else if (is_binary(sql)) {
        *type = BCP_SQLVARBINARY;
        *length = text_length(t, r);
    } else if (is_wide(effective_type(r)) && utf8_session(c)) {
        // UTF-16 of n UTF-8 bytes never needs more than 2n bytes.
        *type = BCP_SQLNCHAR;
        *length = 2 * text_length(t, r);
    } else {
        *length = text_length(t, r);
    }
    if (*length <= 0) *length = 1;
}

bool list_given(const table_desc* table) {
    return table->requested_count > 0 && table->requested && table->requested_count != table->visible_count;
}
bool filled(const table_desc* table, const column_record& r) { return !list_given(table) || r.requested; }

// A failed service call as the status: DRAVELLO's own when it gives one,
// else `status` with the message as its substitution text.
int32_t service_failure(insert_call& c, int32_t status) {
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return status;
}

// The hints text: BL_OPTIONS, with ",TABLOCK" after it (or alone) when the
// update lock is TABLE and the text does not ask for it already.
int32_t build_hints(insert_call& c, bool table_lock, char** out, int32_t* size) {
    *out = nullptr;
    *size = 0;
    const optentry* e = present_entry(option_entry(c.dataset, DS_BL_MODIFIED_BY), option_entry(c.libname, LIB_BL_OPTIONS));
    const char* text = nullptr;
    int32_t length = 0;
    const bool has_text = e && e->present && option_text(e, &text, &length) && text;
    if (!has_text) length = 0;
    if (!has_text && !table_lock) return 0;
    const int32_t capacity = length + HINTS_EXTRA;
    auto* block = static_cast<char*>(pool_alloc(engine_pool(c), capacity, POOL_ZERO));
    if (!block) {
        c.trace("%s: Exit duins, rc = X_ENOMEM", "SQLSRV");
        return X_ENOMEM;
    }
    if (length > 0) std::memcpy(block, text, static_cast<size_t>(length));
    if (table_lock) {
        int32_t used = length;
        while (used > 0 && block[used - 1] == ' ') --used;
        if (used == 0) {
            std::memcpy(block, TABLOCK, sizeof TABLOCK);
        } else {
            const std::string_view kept(block, static_cast<size_t>(used));
            if (kept.find("tablock") == std::string_view::npos && kept.find("TABLOCK") == std::string_view::npos) {
                block[used] = ',';
                std::memcpy(block + used + 1, TABLOCK, sizeof TABLOCK);
            }
        }
    }
    *out = block;
    *size = capacity;
    return 0;
}

// The start of the copy; its failure leaves no insert statement.
int32_t start_copy(insert_call& c, char** hints, int32_t* hints_size, bool* mark) {
    dbms_vector* v = c.conn->vector;
    void* h = handle_of(c);
    sql_buffer name{};
    const int32_t capacity = v->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    int32_t rc = v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(c), &name, capacity);
    if (rc != 0) return rc;
    // A name that cannot be written would leave the copy no table to name.
    if (const int32_t refused = append_qualified_name(c.ctx, &name); name_refused(refused)) {
        v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&name);
        return refused;
    }
    const bool table_lock = dravello_is(present_entry(dravello_entry_at(c.dataset, DVD_UPDATE_LOCK),
                                                      dravello_entry_at(c.libname, DVL_UPDATE_LOCK)),
                                        "TABLE");
    const optentry* log = present_entry(option_entry(c.dataset, DS_BL_LOG), option_entry(c.libname, LIB_BL_LOG));
    const char* error_file = nullptr;
    int32_t error_length = 0;
    if (!(log && log->present && option_text(log, &error_file, &error_length))) error_file = nullptr;

    // The service reads the name up to its terminator.
    char zero = 0;
    rc = v->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(&zero, 1, &name);
    const void* table = name.text;
    void* wide = nullptr;
    int64_t wide_size = 0;
    if (rc == 0 && utf8_session(c)) {
        const auto* engine = static_cast<const engine_ctx*>(v->slot(SLOT_ENG_PRIVATE));
        host_transcoder* tc = engine ? engine->tc_session_to_utf16 : nullptr;
        wide_size = 3 * static_cast<int64_t>(name.length) + 2;
        wide = pool_alloc(own_pool(c), wide_size, POOL_ZERO);
        int64_t out = 0;
        transcode_status st{};
        if (!wide) rc = X_ENOMEM;
        else if (!tc || tc->ops->convert(tc, name.text, name.length - 1, wide, wide_size - 2, &out, &st) != 0) {
            if (host_trace_on(c.hv, TRACE_ODBC_CALLS))
                host_call<svc::trace_printf>(c.hv, "%s", "****ERROR***** Failed to transcode data");
            rc = DBU_TRANSCODE_FAILED;
            *mark = true;
        }
        table = wide;
    }
    bool service_failed = false;
    if (rc == 0) {
        service_failed = host_call<svc::bcp_init>(c.hv, h, table, nullptr, error_file, BCP_DB_IN, &c.diag) != 0;
        if (!service_failed) rc = build_hints(c, table_lock, hints, hints_size);
        if (rc == 0 && !service_failed && *hints)
            service_failed = host_call<svc::bcp_control>(c.hv, h, BCP_HINTSA, *hints, &c.diag) != 0;
        if (rc == 0 && !service_failed && c.skip_read_only)
            service_failed = host_call<svc::bcp_control>(c.hv, h, BCP_KEEPIDENTITY, nullptr, &c.diag) != 0;
    }
    if (wide) pool_free(own_pool(c), wide, wide_size);
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&name);
    if (rc == 0 && service_failed) {
        rc = c.report();
        if (rc != 0) {
            c.trace("%s: Exit duins, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        } else {
            c.message_as_param();
            c.trace("%s: Exit duins, rc = BCP_INIT", "SQLSRV");
            rc = DBU_BCP_INIT;
        }
    }
    if (rc == 0 && list_given(c.ctx->table)) {
        const table_desc* t = c.ctx->table;
        for (int32_t i = 0; i < t->visible_count; ++i)
            if (column_record* r = record_of(t->columns[i])) r->requested = 0;
        for (int32_t k = 0; k < t->requested_count; ++k) {
            const int32_t n = t->requested[k];
            if (n >= 0 && n < t->visible_count)
                if (column_record* r = record_of(t->columns[n])) r->requested = 1;
        }
    }
    return rc;
}

// The insert statement of the copy: one row, every column in a slot of the
// row buffer, bound once.
int32_t bind_columns(insert_call& c, stmt_rec* stmt) {
    const table_desc* table = c.ctx->table;
    host_pool* own = own_pool(c);
    const int32_t count = table->visible_count;
    auto* list = static_cast<col_list*>(pool_alloc(own, sizeof(col_list), POOL_ZERO));
    if (!list) return X_ENOMEM;
    stmt->columns = list;
    list->array_rows = 1;
    list->entries = static_cast<col_desc*>(pool_alloc(own, static_cast<int64_t>(sizeof(col_desc)) * (count ? count : 1), POOL_ZERO));
    if (!list->entries) return X_ENOMEM;
    list->count = count;
    stmt->indicator_offset = -1;
    int64_t width = 0;
    for (int32_t i = 0; i < count; ++i) {
        const table_column& t = table->columns[i];
        if (!record_of(t)) return HOST_EBADARG;
        take_guid_without_braces(c, *record_of(t));
        int32_t type = 0;
        int64_t length = 0;
        column_kind(c, t, *record_of(t), &type, &length);
        list->entries[i].sql_type = static_cast<int16_t>(type);
        list->entries[i].param_length = length;
        width += (length + 7) / 8 * 8;
    }
    stmt->row_buffer_size = static_cast<int32_t>(width > 0 ? width : 8);
    stmt->row_buffer = pool_alloc(own, stmt->row_buffer_size, POOL_ZERO);
    if (!stmt->row_buffer) return X_ENOMEM;
    list->row_width = stmt->row_buffer_size;
    void* h = handle_of(c);
    int64_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        col_desc& d = list->entries[i];
        d.param_value = static_cast<char*>(stmt->row_buffer) + offset;
        offset += (d.param_length + 7) / 8 * 8;
        int32_t rc = host_call<svc::bcp_bind>(c.hv, h, d.param_value, 0, d.param_length, nullptr, 0,
                                              static_cast<int32_t>(d.sql_type), i + 1, &c.diag);
        if ((rc == 0 || rc == 1) && !filled(table, *record_of(table->columns[i])))
            rc = host_call<svc::bcp_collen>(c.hv, h, BCP_NULL_DATA, i + 1, &c.diag);
        if (rc != 0 && rc != 1) return service_failure(c, DBU_BCP_BIND);
    }
    return 0;
}

int32_t trimmed(const char* text, int64_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return static_cast<int32_t>(length);
}

// The empty value: NULL, or DRAVELLO's substitute over the blank slot.
int64_t empty_value(insert_call& c, const column_record& r, const col_desc& d, char* slot) {
    const optentry* mode = dravello_entry_at(c.dataset, DVD_BLANK_VALUES);
    if (dravello_is(mode, "YES") || (dravello_is(mode, "ZOR") && r.desc.nullable != 0)) return BCP_NULL_DATA;
    const char* given = nullptr;
    int32_t given_length = 0;
    int64_t m = option_text(dravello_entry_at(c.dataset, DVD_BLANK_TEXT), &given, &given_length) && given ? given_length : 0;
    if (d.sql_type == BCP_SQLNCHAR) {
        if (m > d.param_length / 2) m = d.param_length / 2;
        const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
        host_transcoder* tc = engine ? engine->tc_session_to_utf16 : nullptr;
        std::memset(slot, 0, static_cast<size_t>(d.param_length));
        int64_t out = 0;
        transcode_status st{};
        const int32_t rc = m > 0 && tc ? tc->ops->convert(tc, given, m, slot, d.param_length, &out, &st) : 0;
        return rc == 0 || rc == TC_TOOSMALL ? out & ~int64_t{1} : BCP_NULL_DATA;
    }
    if (m > d.param_length) m = d.param_length;
    if (m > 0) std::memcpy(slot, given, static_cast<size_t>(m));
    const int type = effective_type(r);
    return type == sqlt::VARCHAR || type == -9 ? m : d.param_length;
}

void trace_cut(insert_call& c, const char* part, const column_record& r) {
    c.trace("%s: DATETIME was truncated into a %s for column %s", "SQLSRV", part, r.name.text ? r.name.text : "");
}

// A number, date or time into its slot: the length to send, or NULL.
int32_t convert_number(insert_call& c, const table_column& t, const column_record& r, const col_desc& d,
                       double v, char* slot, int64_t* length) {
    *length = d.param_length;
    if (!std::isfinite(v)) {
        *length = BCP_NULL_DATA;
        return 0;
    }
    dbms_vector* vector = c.conn->vector;
    const int type = r.sql_type;
    if (type == sqlt::DATE) {
        char text[32];
        const int32_t rc = dt_to_iso_date_or_time(vector, v, t.format_class, t.format_decimals, text, DT_TARGET_DATE);
        if (rc == DT_DATETIME_CUT) trace_cut(c, "DATE", r);
        else if (rc != 0) {
            *length = BCP_NULL_DATA;
            loader_value_without_text(t);
        }
        if (*length != BCP_NULL_DATA) std::memcpy(slot, text, static_cast<size_t>(d.param_length));
        return 0;
    }
    if (type == sqlt::TIME || type == SS_TIME2) {
        // The TIME text of the text library, rounded once to the slot's
        // digits (a time of day holds them), its hours never carried into a day.
        if (t.format_class == DT_DATETIME) trace_cut(c, "TIME", r);
        char text[DT_TIME_TEXT_BYTES];
        int32_t n = 0;
        const int32_t digits = d.param_length > 9 ? static_cast<int32_t>(d.param_length) - 9 : 0;
        if (dt_to_time_text(v, t.format_class, digits, text, &n) != 0 || n > d.param_length) {
            *length = BCP_NULL_DATA;
            return 0;
        }
        std::memset(slot, '0', static_cast<size_t>(d.param_length));
        std::memcpy(slot, text, static_cast<size_t>(n));
        return 0;
    }
    if (type == sqlt::TIMESTAMP) {
        // Rounded once to the format's digits, at most the host's, as the
        // insert road rounds: never at more digits and then cut.
        const int32_t decimals = std::clamp<int32_t>(t.format_decimals, 0, DT_HOST_FRACTION_DIGITS);
        if (d.sql_type == BCP_SQLDATETIME2N) {
            if (dt_to_odbc_timestamp(v, t.format_class, decimals, reinterpret_cast<odbc_timestamp*>(slot)) == 1)
                *length = BCP_NULL_DATA;
            return 0;
        }
        const bool old = (c.dbms_type() & DBMS_DRIVER_SQLSRV32) || !driver_10(c);
        const int32_t g = old ? 3 : 7;
        const int32_t digits = std::min(decimals, g);
        char text[40];
        if (dt_to_iso_datetime(vector, v, t.format_class, digits, text) != 0) {
            *length = BCP_NULL_DATA;
            loader_value_without_text(t);
            return 0;
        }
        const bool minutes_only = r.host_length == 16 || ((c.state->flags & STATE_CREATED_HERE) && t.format_width == 16);
        if (minutes_only) text[17] = text[18] = '0';
        text[19] = '.';
        for (int32_t k = digits; k < g; ++k) text[20 + k] = '0';
        const int32_t n = 20 + g;
        *length = d.param_length < n ? d.param_length : n;
        std::memcpy(slot, text, static_cast<size_t>(*length));
        return 0;
    }
    // A fraction into an integer column is rounded as the insert road
    // rounds it, and counted; a value that needs more than 32 bits is
    // refused for its row, never wrapped.
    if (loader_integer_column(r)) v = loader_whole_number(t, v);
    if (d.sql_type == BCP_SQLINTN) {
        const double whole = std::trunc(v);
        if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
            host_call<svc::set_msg_params>(c.hv, 1, r.name.text, r.name.length);
            return EXT_VALUE_RANGE;
        }
        const auto i = static_cast<int32_t>(whole);
        std::memcpy(slot, &i, sizeof i);
        return 0;
    }
    std::memcpy(slot, &v, sizeof v);
    return 0;
}

// A character or binary value into its slot: the length to send, or NULL.
int32_t convert_text(insert_call& c, const table_column& t, const column_record& r, const col_desc& d,
                     const char* value, const char* host_row, char* slot, int64_t* length) {
    const char* text = value;
    int64_t n = t.value_length;
    if (t.host_kind == HOST_KIND_VARYING && t.varying_kind > 0) {
        const host_varying_value v = host_varying_at(t, value, host_row);
        text = v.text;
        n = v.length;
    } else {
        if ((c.record->flags & CONN_GUID_WITHOUT_BRACE) && effective_type(r) == -11 && n > 0 && text[0] == '{') {
            ++text;
            --n;
        }
        const int64_t over = text_length(t, r);
        if (over < n) n = over;
        n = trimmed(text, n);
    }
    if (n == 0) {
        std::memset(slot, ' ', static_cast<size_t>(d.param_length));
        *length = empty_value(c, r, d, slot);
        return 0;
    }
    if (d.sql_type == BCP_SQLNCHAR) {
        const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
        host_transcoder* tc = engine ? engine->tc_session_to_utf16 : nullptr;
        std::memset(slot, 0, static_cast<size_t>(d.param_length));
        int64_t out = 0;
        transcode_status st{};
        const int32_t rc = tc ? tc->ops->convert(tc, text, n, slot, d.param_length, &out, &st) : -1;
        if (rc != 0 && rc != TC_TOOSMALL) {
            if (host_trace_on(c.hv, TRACE_ODBC_CALLS))
                host_call<svc::trace_printf>(c.hv, "%s", "****ERROR***** Failed to transcode data");
            return DBU_TRANSCODE_FAILED;
        }
        *length = out & ~int64_t{1};
        return 0;
    }
    if (n > d.param_length) n = d.param_length;
    std::memcpy(slot, text, static_cast<size_t>(n));
    if (n < d.param_length) std::memset(slot + n, ' ', static_cast<size_t>(d.param_length - n));
    const int eff = effective_type(r);
    const bool multibyte = c.hv->locale && c.hv->locale->multibyte > 0;
    const bool measured = is_binary(eff) || is_wide(eff) || eff == -1 || eff == sqlt::VARCHAR || multibyte;
    *length = measured ? n : d.param_length;
    return 0;
}

// Every filled column's length back to its bound length, for the next row.
void reset_lengths(insert_call& c, const stmt_rec* stmt) {
    const table_desc* table = c.ctx->table;
    diag_record quiet{};
    for (int32_t i = 0; i < table->visible_count; ++i) {
        if (!filled(table, *record_of(table->columns[i]))) continue;
        (void)host_call<svc::bcp_collen>(c.hv, handle_of(c), stmt->columns->entries[i].param_length, i + 1, &quiet);
    }
}

// The row as the failed call's status: the service's diagnostics first.
int32_t row_outcome(insert_call& c, int32_t rc) {
    if (rc == 0) return 0;
    const int32_t status = rc == 1 ? DBU_INSERT_WARNING : DBU_EXECUTE;
    return service_failure(c, status);
}

int32_t send_row(insert_call& c, stmt_rec* stmt, const char* host_row) {
    const table_desc* table = c.ctx->table;
    void* h = handle_of(c);
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        const column_record& r = *record_of(t);
        if (!filled(table, r)) continue;
        const col_desc& d = stmt->columns->entries[i];
        auto* slot = static_cast<char*>(d.param_value);
        const char* value = t.value_pointer ? static_cast<const char*>(t.value_pointer) : host_row + t.value_offset;
        int64_t length = d.param_length;
        const int sql = r.sql_type;
        int32_t rc;
        if (is_number(sql) || sql == sqlt::DATE || sql == sqlt::TIME || sql == sqlt::TIMESTAMP || sql == SS_TIME2) {
            double v;
            std::memcpy(&v, value, sizeof v);
            rc = convert_number(c, t, r, d, v, slot, &length);
        } else {
            rc = convert_text(c, t, r, d, value, host_row, slot, &length);
        }
        if (rc == 0 && length != d.param_length) {
            rc = host_call<svc::bcp_collen>(c.hv, h, length, i + 1, &c.diag);
            if (rc != 0) rc = row_outcome(c, rc);
        }
        if (rc != 0) {
            reset_lengths(c, stmt);
            return rc;
        }
    }
    const int32_t sent = host_call<svc::bcp_sendrow>(c.hv, h, &c.diag);
    reset_lengths(c, stmt);
    return row_outcome(c, sent);
}

}  // namespace

void bulk_copy_free_hints(settings_call& c, stmt_rec* stmt) {
    if (!stmt || !stmt->aux_buffer) return;
    pool_free(engine_pool(c), stmt->aux_buffer, stmt->aux_buffer_size);
    stmt->aux_buffer = nullptr;
    stmt->aux_buffer_size = 0;
}

int32_t bulk_copy_insert(insert_call& c, const void* host_row, bool* mark) {
    *mark = false;
    if (!(c.dbms_type() & DBMS_SQLSERVER)) return DBU_LOADER_COLUMNS;
    if (!handle_of(c)) {
        host_call<svc::set_msg_params>(c.hv, 1, "no bulk-copy connection was handed over", 39);
        return DBU_BCP_INIT;
    }
    if (!c.state->insert_stmt) {
        char* hints = nullptr;
        int32_t hints_size = 0;
        int32_t rc = start_copy(c, &hints, &hints_size, mark);
        stmt_rec* stmt = nullptr;
        if (rc == 0) {
            stmt = static_cast<stmt_rec*>(pool_alloc(engine_pool(c), sizeof(stmt_rec), POOL_ZERO));
            if (!stmt) rc = X_ENOMEM;
        }
        if (stmt) {
            stmt->aux_buffer = hints;
            stmt->aux_buffer_size = hints_size;
            hints = nullptr;
            c.state->insert_stmt = stmt;
            rc = bind_columns(c, stmt);
        }
        if (hints) pool_free(engine_pool(c), hints, hints_size);
        if (rc != 0) {
            // A failed start leaves no insert statement: the next row starts again.
            if (c.state->insert_stmt) {
                host_pool* own = own_pool(c);
                stmt_rec* s = c.state->insert_stmt;
                bulk_copy_free_hints(c, s);
                if (s->columns) {
                    if (s->columns->entries) pool_free(own, s->columns->entries, -1, POOL_FREE_UNSIZED);
                    pool_free(own, s->columns, sizeof(col_list));
                }
                if (s->row_buffer) pool_free(own, s->row_buffer, s->row_buffer_size);
                pool_free(engine_pool(c), s, sizeof(stmt_rec));
                c.state->insert_stmt = nullptr;
            }
            return rc;
        }
    }
    const int32_t rc = send_row(c, c.state->insert_stmt, static_cast<const char*>(host_row));
    if (rc == DBU_TRANSCODE_FAILED) *mark = true;
    return rc;
}

int32_t bulk_copy_commit(settings_call& c) {
    if (host_call<svc::bcp_batch>(c.hv, handle_of(c), &c.diag) != -1) return 0;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_COMMIT;
}

int32_t bulk_copy_end(settings_call& c) {
    const int32_t rows = host_call<svc::bcp_done>(c.hv, handle_of(c), &c.diag);
    bulk_copy_free_hints(c, c.state->insert_stmt);
    if (rows != -1) return 0;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_BCP_DONE;
}
