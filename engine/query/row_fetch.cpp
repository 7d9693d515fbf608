// duget: the next row of the open cursor into the host row, one SQLFetch
// per row; the data-source list and the DBMS information row of the
// catalog pseudo-tables, and the row filters of the catalog results.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/core/option_lookup.h"
#include "engine/query/block_fetch.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/dates_outside.h"
#include "engine/query/delivery_plan.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/fetch_marks.h"
#include "engine/query/fetch_common.h"
#include "engine/query/planned_delivery.h"
#include "engine/query/read_buffers.h"
#include "engine/query/update_copies.h"
#include "engine/query/value_delivery.h"
#include "engine/text/text_padded.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t SQL_NO_DATA = 100;
constexpr int32_t FETCH_NEXT = 1;
constexpr int32_t FETCH_FIRST = 2;
constexpr int DV_INDEX_CHOICE = 0;

enum class fetched { row, end, failed, warned };

struct fetch_result {
    fetched what;
    int32_t status;  // for failed and warned: the status to return
};

// The data-source list: one SQLDataSources per row, into the buffers of
// its two columns.
fetch_result next_data_source(settings_call& c, const read_columns& cols, stmt_rec* rec) {
    if (cols.count < 2) return {fetched::end, 0};
    const engine_ctx* engine = engine_of(c.ctx);
    const int32_t direction = (rec->flags & READ_DATA_SOURCES_STARTED) ? FETCH_NEXT : FETCH_FIRST;
    rec->flags |= READ_DATA_SOURCES_STARTED;
    read_column name = cols.at(0), description = cols.at(1);
    // Each buffer is the host value of its column: no more than it holds.
    auto capacity = [](const read_column& col) {
        return static_cast<int32_t>(std::min<int64_t>(col.record->desc.octet_length, value_limit(col)) + 1);
    };
    int16_t name_length = 0, description_length = 0;
    const int32_t rc = odbc_call<ov_datasources_fn>(
        c.hv, OV_SQLDATASOURCES, engine ? engine->henv : nullptr, direction,
        static_cast<char*>(name.bind->param_value), capacity(name), &name_length,
        static_cast<char*>(description.bind->param_value), capacity(description), &description_length, &c.diag);
    if (rc == SQL_NO_DATA) return {fetched::end, 0};
    // A failure is reported, never handed out as a row: a caller reading
    // until the end would otherwise never get there.
    if (!odbc_ok(rc)) return {fetched::failed, odbc_failure(c, DBU_FETCH_FAILED)};
    name.bind->param_length = name_length;
    description.bind->param_length = description_length;
    return {fetched::row, 0};
}

fetch_result dbms_information_row(settings_call& c, const read_columns& cols, stmt_rec* rec) {
    if ((rec->flags & READ_DBMS_INFO_DELIVERED) || cols.count < 2 || !c.info) return {fetched::end, 0};
    rec->flags |= READ_DBMS_INFO_DELIVERED;
    read_column name = cols.at(0), version = cols.at(1);
    const int64_t cap = name.record->desc.octet_length + 1;
    const int64_t length = std::min<int64_t>(c.info->dbms_name_length, cap);
    if (name.bind->param_value)
        std::memcpy(name.bind->param_value, c.info->dbms_name, static_cast<size_t>(std::min(length, value_limit(name))));
    name.bind->param_length = length;
    if (version.bind->param_value) put_double(version.bind->param_value, c.info->dbms_version);
    version.bind->param_length = c.info->dbms_version == -1.0 ? INDICATOR_NULL : 8;
    return {fetched::row, 0};
}

int16_t statistics_type(const stmt_rec* rec) {
    int16_t type = 0;
    if (rec->row_buffer) std::memcpy(&type, rec->row_buffer, sizeof type);
    return type;
}

// One SQLFetch, the marks of what the driver must write set before it.
template <typename Marks>
fetch_result next_fetched_row(settings_call& c, stmt_rec* rec, const Marks& set_marks) {
    for (;;) {
        set_marks();
        const int32_t rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, c.ctx, rec->hstmt, &c.diag);
        if (rc == SQL_NO_DATA) return {fetched::end, 0};
        if (!odbc_ok(rc)) {
            unprepare_after_failure(c, rec->hstmt);
            return {fetched::failed, odbc_failure(c, DBU_FETCH_FAILED)};
        }
        if (rec->flags & READ_TABLE_STATISTICS) {
            if (statistics_type(rec) != 0) continue;
            if (rec->flags & READ_STATISTICS_DELIVERED) return {fetched::end, 0};
            rec->flags |= READ_STATISTICS_DELIVERED;
        }
        if (rc == 1) {
            const int32_t reported = c.report();
            if (reported != 0) return {fetched::failed, reported};
            c.message_as_param();
            return {fetched::warned, DBU_ROW_WITH_INFO};
        }
        return {fetched::row, 0};
    }
}

int32_t end_of_data(settings_call& c, stmt_rec* rec) {
    keep_diagnostics(c);
    finish_catalog_result(c, rec, true);
    trace_weof(c, "duget");
    return X_WEOF;
}

bool is_null(const read_column& col) { return col.bind->param_length == INDICATOR_NULL; }

// The text of a character column as fetched, before the delivery pads it.
std::string_view fetched_text(const read_column& col) {
    const int64_t n = std::clamp<int64_t>(col.bind->param_length, 0, value_limit(col));
    return {static_cast<const char*>(col.bind->param_value), static_cast<size_t>(n)};
}

void replace_text(const read_column& col, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(value_limit(col)));
    std::memcpy(col.bind->param_value, text.data(), n);
    col.bind->param_length = static_cast<int64_t>(n);
}

// TABLE_TYPE of a table list as the host knows table kinds. False: skip the row.
bool normalise_table_type(const settings_call& c, const read_column& col) {
    if (!col.bind->param_value || is_null(col)) return true;
    std::string_view v = fetched_text(col);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (c.dbms_type() & DBMS_ACCESS) return v != "SYSTEM TABLE";
    if (c.dbms_type() & DBMS_EXCEL) {
        if (v == "SYSTEM TABLE") replace_text(col, "TABLE");
        return true;
    }
    if (v == "TABLE" || v == "VIEW" || v == "ALIAS" || v == "SYNONYM") return true;
    if (v == "SYSTEM VIEW") replace_text(col, "VIEW");
    else if (v == "GLOBAL TEMPORARY" || v == "LOCAL TEMPORARY") replace_text(col, "TEMPORARY TABLE");
    else replace_text(col, std::string_view("TABLE").substr(0, std::min<size_t>(v.size(), 5)));
    return true;
}

// False: the row is not one the host asked for.
bool row_passes(const settings_call& c, const read_columns& cols, const stmt_rec* rec) {
    const uint32_t f = rec->flags;
    if ((f & READ_UNIQUE_FROM_NON_UNIQUE) && cols.count >= 4) {
        void* v = cols.at(3).column->value_pointer;
        if (v) {
            double d;
            std::memcpy(&d, v, sizeof d);
            put_double(v, d == 0 ? 1.0 : 0.0);
        }
    }
    if ((f & READ_INDEX_RESULT) && cols.count >= 7) {
        const read_column type = cols.at(6);
        if (f & READ_INDEX_INFO) return !is_null(type);
        double t = 0;
        if (type.column->value_pointer) std::memcpy(&t, type.column->value_pointer, sizeof t);
        if (is_null(type) || static_cast<int64_t>(t) == 0) return false;
        const optentry* choice = dravello_entry_at(&c.ctx->dataset_opts, DV_INDEX_CHOICE);
        const char* wanted = nullptr;
        int32_t wanted_length = 0;
        if (option_text(choice, &wanted, &wanted_length) && !option_is_word(choice, "YES")) {
            const std::string_view name = fetched_text(cols.at(5));
            if (text_compare_padded(name.data(), static_cast<int64_t>(name.size()), wanted, wanted_length) != 0)
                return false;
        }
        return true;
    }
    if ((f & READ_TABLE_LIST) && cols.count >= 4) return normalise_table_type(c, cols.at(3));
    return true;
}

// The full steps for one value (character service, transcoders), made only
// for a value that needs them; the delivery is set up on first need.
int32_t deliver_general(settings_call& c, std::optional<value_delivery>& general, const read_column& col,
                        int64_t indicator, char* value) {
    const engine_ctx* engine = engine_of(c.ctx);
    const int16_t type = col.record->sql_type;
    char* text = nullptr;
    if (col.column->host_kind == HOST_KIND_VARYING) {
        char* area = c.ctx->varying_area ? static_cast<char*>(*c.ctx->varying_area) : nullptr;
        text = area ? area + col.column->area_offset : (value ? varying_text(value) : nullptr);
    }
    if (!general) general.emplace(c);
    // UTF-16 text arrives in the row buffer; other text where the host value points.
    const bool from_row_buffer = fetched_into_area(col.record) || (wide_binding(engine) && sqlt_wide(type));
    const value_places at{value, from_row_buffer ? static_cast<const char*>(col.bind->param_value) : value, text};
    return deliver_value(*general, col, indicator, at);
}

// A row of a read whose delivery was planned when its columns were bound:
// one pass over the flat steps, each choosing by the kind worked out then.
// A value the direct deliveries cannot take goes through the full steps.
int32_t deliver_planned_row(settings_call& c, delivery_plan& plan, int32_t status) {
    std::optional<value_delivery> general;
    delivery_step* const steps = plan.steps();
    const int32_t count = plan.count;
    for (int32_t k = 0; k < count; ++k) {
        delivery_step& s = steps[k];
        col_desc* const bind = s.bind;
        auto* const value = static_cast<char*>(s.column->value_pointer);
        const int64_t indicator =
            s.mark.marked ? fetch_mark_checked(s.mark, bind->param_length, static_cast<const char*>(bind->param_value))
                          : bind->param_length;
        const auto* fetched = static_cast<const char*>(bind->param_value);
        int32_t rc = value ? deliver_planned(s, fetched, indicator, value, single_row_form{}) : DELIVER_ALL_STEPS;
        if (rc == DELIVER_ALL_STEPS) rc = deliver_general(c, general, s.as_column(), indicator, value);
        if (rc != 0) return rc;
        bind->change_mark = 0;
    }
    if (c.ctx->open_flags & OPEN_UPDATE_ANY) copy_for_update(c.ctx, read_columns(c.ctx), c.state->read_stmt);
    return status;
}

// `marked`: the row came from an SQLFetch whose marks were set.
int32_t deliver_row(settings_call& c, const read_columns& cols, int32_t status, bool marked) {
    // Numbers, dates and single-byte text that fits take the direct steps;
    // the general delivery (character service, transcoders) is made only
    // for a value that needs it. The local copy of the column list stays in
    // registers: the values written through char pointers could otherwise
    // be the list itself, and it would be read again for every column.
    const read_columns list = cols;
    std::optional<value_delivery> general;
    const engine_ctx* engine = engine_of(c.ctx);
    const bool transcodes = engine && engine->tc_data_to_session;
    for (int32_t k = 0; k < list.count; ++k) {
        read_column col = list.at(k);
        auto* value = static_cast<char*>(col.column->value_pointer);
        const int16_t type = col.record->sql_type;
        int64_t indicator = col.bind->param_length;
        if (marked) {
            const fetch_mark m = fetch_mark_of(c, col);
            indicator = fetch_mark_checked(m, indicator, static_cast<const char*>(col.bind->param_value));
        }
        if (value) {
            bool done = false;
            switch (type) {
            case 2: case 3: case 4: case 5: case 6: case 7: case 8:  // numbers
            case SQLT_BIT: case -6: case SQLT_BIGINT:
                // A number fetched as text lies in the row buffer; the others in place.
                if (indicator == INDICATOR_UNWRITTEN) break;
                deliver_number(col, indicator, {value, static_cast<const char*>(col.bind->param_value), nullptr});
                done = true;
                break;
            case SQLT_DATE: case SQLT_TIME: case SQLT_TIMESTAMP: case SQLT_SS_TIME2: {
                if (indicator == INDICATOR_UNWRITTEN) break;
                const int32_t rc =
                    deliver_datetime(col, indicator, {value, static_cast<const char*>(col.bind->param_value), nullptr});
                if (rc != 0) return rc;
                done = true;
                break;
            }
            case SQLT_CHAR: case SQLT_VARCHAR: case SQLT_LONGVARCHAR:
                if (transcodes || col.record->blob_literals) break;
                [[fallthrough]];
            case -2: case -3: case -4:  // binary
                done = col.column->host_kind != HOST_KIND_VARYING && deliver_fitting_text(col, indicator, value);
                break;
            default:
                break;
            }
            if (done) {
                col.bind->change_mark = 0;
                continue;
            }
        }
        const int32_t rc = deliver_general(c, general, col, indicator, value);
        if (rc != 0) return rc;
        col.bind->change_mark = 0;
    }
    if (c.ctx->open_flags & OPEN_UPDATE_ANY) copy_for_update(c.ctx, cols, c.state->read_stmt);
    return status;
}

}  // namespace

int32_t duget(stmt_ctx* ctx) {
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    if (!state || !state->read_stmt) return HOST_EBADARG;
    if (state->flags & STATE_READ_IN_BLOCKS) return dugete(ctx);
    settings_call c(ctx);
    stmt_rec* rec = c.state->read_stmt;
    if (rec->flags & READ_NO_ROWS) return X_WEOF;
    // A plain read walks the plan its binding made.
    if (!(rec->flags & READ_UNPLANNED_KINDS)) {
        if (delivery_plan* plan = delivery_plan_of(ctx, rec)) {
            const fetch_result r = next_fetched_row(c, rec, [plan] {
                delivery_step* const steps = plan->steps();
                for (int32_t k = 0; k < plan->count; ++k)
                    if (steps[k].mark.marked)
                        fetch_mark_set(steps[k].mark, &steps[k].bind->param_length,
                                       static_cast<char*>(steps[k].bind->param_value));
            });
            if (r.what == fetched::end) return end_of_data(c, rec);
            if (r.what == fetched::failed) return r.status;
            return deliver_planned_row(c, *plan, r.status);
        }
    }
    const read_columns cols(ctx);
    for (;;) {
        fetch_result r;
        const bool fetched_rows = !(rec->flags & (READ_DATA_SOURCES | READ_DBMS_INFO));
        if (rec->flags & READ_DATA_SOURCES) r = next_data_source(c, cols, rec);
        else if (rec->flags & READ_DBMS_INFO) r = dbms_information_row(c, cols, rec);
        else r = next_fetched_row(c, rec, [&c, &cols] { fetch_marks_set_row(c, cols); });
        if (r.what == fetched::end) {
            if (rec->flags & (READ_DATA_SOURCES | READ_DBMS_INFO)) return X_WEOF;
            return end_of_data(c, rec);
        }
        if (r.what == fetched::failed) return r.status;
        if (!row_passes(c, cols, rec)) continue;
        return deliver_row(c, cols, r.status, fetched_rows);
    }
}
