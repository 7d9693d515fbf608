// dugete: one SQLFetchScroll fills the row array with a block of rows; each
// call hands the host the next row of the block, converted as a single-row
// read converts it.
#include "engine/query/block_fetch.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/driver_facts.h"
#include "engine/query/delivery_plan.h"
#include "engine/query/fetch_common.h"
#include "engine/query/fetch_marks.h"
#include "engine/query/planned_delivery.h"
#include "engine/query/read_buffers.h"
#include "engine/query/update_copies.h"
#include "engine/query/value_delivery.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t SQL_NO_DATA = 100;
constexpr int32_t SQL_SUCCESS_WITH_INFO = 1;
constexpr int32_t FETCH_NEXT = 1;
constexpr uint64_t ROW_NOROW = 3;
constexpr uint64_t ROW_ERROR = 5;
constexpr int32_t FIRST_INFO_MESSAGE = 87;  // one diagnostic; 91 for five or more

uint64_t row_status_of(const stmt_rec* rec, uint32_t row, int64_t entry_bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(rec->row_status) + row * entry_bytes;
    if (entry_bytes == 8) {
        uint64_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The form of the block's message: the warning unless
// ZOR_ODBC_EFTCH_INFO_ERROR asks for the error.
bool info_as_error(const settings_call& c) {
    static constexpr char name[] = "ZOR_ODBC_EFTCH_INFO_ERROR";
    char value[8] = {};
    int32_t length = 0;
    const int32_t rc = host_call<svc::getenv>(c.hv, name, static_cast<int32_t>(sizeof name - 1), value,
                                              static_cast<int32_t>(sizeof value), &length);
    return rc == 0 && length > 0 && (value[0] == 'Y' || value[0] == 'y');
}

// The host message of a block whose fetch answered SQL_SUCCESS_WITH_INFO:
// each cached diagnostic's repeat count and text as substitution texts.
int32_t block_message(settings_call& c, int32_t* status) {
    keep_diagnostics(c);
    const int32_t rc = c.report();
    if (rc != 0) return rc;
    int32_t cached = c.diag.entries_used;
    if (cached > DIAG_MAX_ENTRIES) {
        c.trace("%s: dugete INTERNAL ERROR.  Number of cached messages > 5", "SQLSRV");
        cached = DIAG_MAX_ENTRIES;
    }
    const int32_t n = FIRST_INFO_MESSAGE + std::max(cached, 1) - 1;
    const void* p[2 * DIAG_MAX_ENTRIES] = {};
    int32_t len[2 * DIAG_MAX_ENTRIES] = {};
    for (int32_t i = 0; i < cached; ++i) {
        p[2 * i] = &c.diag.entries[i].count;
        len[2 * i] = 4;
        p[2 * i + 1] = i == 0 ? static_cast<const void*>(c.ctx->error.msg_text) : c.diag.entries[i].msg_text;
        len[2 * i + 1] = i == 0 ? c.ctx->error.msg_length : c.diag.entries[i].msg_length;
    }
    if (cached == 0) {
        p[1] = c.ctx->error.msg_text;
        len[1] = c.ctx->error.msg_length;
        static const int32_t one = 1;
        p[0] = &one;
        len[0] = 4;
    }
    host_call<svc::set_msg_params>(c.hv, 2 * std::max(cached, 1), p[0], len[0], p[1], len[1], p[2], len[2], p[3],
                                   len[3], p[4], len[4], p[5], len[5], p[6], len[6], p[7], len[7], p[8], len[8], p[9],
                                   len[9]);
    if (info_as_error(c)) {
        *status = static_cast<int32_t>((static_cast<uint32_t>(n) & 0x7FF) | BLOCK_INFO_ERROR_FORM);
    } else {
        c.trace("%s: dugete WARNING - du_eftch returned SQL_SUCCESS_WITH_INFO.", "SQLSRV");
        *status = static_cast<int32_t>((static_cast<uint32_t>(n) & 0x7FF) | BLOCK_INFO_WARNING_FORM);
    }
    return 0;
}

// The block copy of a row's data, from the host places of the columns
// (`column_at(k)` the table_column of the k-th of `count`).
template <typename ColumnAt>
block_copy plan_block_copy(const stmt_ctx* ctx, int32_t count, const ColumnAt& column_at, const stmt_rec* rec) {
    block_copy plan;
    int64_t first = INT64_MAX;
    char* base = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const table_column* t = column_at(k);
        if (!t->value_pointer) return {};
        if (t->value_offset < first) first = t->value_offset;
        base = static_cast<char*>(t->value_pointer) - t->value_offset;
    }
    if (!base || first < 0 || first >= rec->data_width) return {};
    if (ctx->host_row_length > 0 && rec->data_width > ctx->host_row_length) return {};
    plan.host_from = base + first;
    plan.row_from = first;
    plan.bytes = rec->data_width - first;
    return plan;
}

// What the delivery of one row of the block shares between its values.
// The settings of the call are made only for a value that needs them: a
// row within a block needs no call of the connection.
struct block_row_delivery {
    stmt_ctx* ctx;
    stmt_rec* rec;
    char* row;
    bool in_place;    // the host reads the values in the row of the array
    bool one_by_one;  // each value is copied from the row on its own
    bool transcodes;
    bool wide_engine;
    bool guid_braces;
    bool guid_lower;
    int64_t varying_at;  // where the row's varying values lie
    int64_t row_offset;  // of the row in the array
    // As in the row-by-row read, the general delivery is made only for a
    // value that needs it.
    std::optional<value_delivery> general;

    block_row_delivery(stmt_ctx* c, settings_call* call, stmt_rec* r)
        : ctx(c),
          rec(r),
          row(static_cast<char*>(r->row_buffer) + int64_t{r->block_row} * r->row_stride),
          in_place(c->current_row != nullptr),
          one_by_one(!in_place && ((c->conn->usage & 0x10) || (c->second_flags & CTX2_KEEP_READ_BUFFERS))),
          transcodes(engine_of(c) && engine_of(c)->tc_data_to_session),
          wide_engine(wide_binding(engine_of(c))),
          guid_braces(connection_record(c) && (connection_record(c)->flags & CONN_PRESERVE_GUID_NO)),
          guid_lower(guid_text_in_upper_case(c)),
          varying_at(round_up(r->data_width, 8)),
          row_offset(int64_t{r->block_row} * r->row_stride),
          call_(call) {}
    // A row of a planned read: what is the same for every row of the block
    // taken from the plan.
    block_row_delivery(stmt_ctx* c, settings_call* call, stmt_rec* r, const delivery_plan& plan)
        : ctx(c),
          rec(r),
          row(static_cast<char*>(r->row_buffer) + int64_t{r->block_row} * r->row_stride),
          in_place(c->current_row != nullptr),
          one_by_one(!in_place && ((c->conn->usage & 0x10) || (c->second_flags & CTX2_KEEP_READ_BUFFERS))),
          transcodes(plan.transcodes),
          wide_engine(plan.wide_engine),
          guid_braces(plan.guid_braces),
          guid_lower(plan.guid_lower),
          varying_at(plan.varying_at),
          row_offset(int64_t{r->block_row} * r->row_stride),
          call_(call) {}

    // What the plan keeps of the open for the rows of the block.
    static void plan_block(stmt_ctx* c, const stmt_rec* r, delivery_plan* plan) {
        const engine_ctx* engine = engine_of(c);
        plan->transcodes = engine && engine->tc_data_to_session;
        plan->wide_engine = wide_binding(engine);
        plan->guid_braces = connection_record(c) && (connection_record(c)->flags & CONN_PRESERVE_GUID_NO);
        plan->guid_lower = guid_text_in_upper_case(c);
        plan->varying_at = round_up(r->data_width, 8);
    }

    value_delivery& general_delivery() {
        if (!general) {
            if (!call_) call_ = &own_call_.emplace(ctx);
            general.emplace(*call_);
        }
        return *general;
    }

private:
    static const dbconstr* connection_record(const stmt_ctx* c) {
        return static_cast<const dbconstr*>(c->conn->pdbconstr);
    }
    static bool guid_text_in_upper_case(const stmt_ctx* c) {
        const dbconstr* record = connection_record(c);
        return record && driver_has(record->dbms_info, driver_fact::writes_guid_text_in_upper_case);
    }
    settings_call* call_;
    std::optional<settings_call> own_call_;
};

// Before any value is converted in place: the row as the driver gave it
// (an update open's), the host's address of the row or the block copy of
// its data. When the block copy cannot serve, the values are copied one by
// one.
[[gnu::always_inline]] inline void place_block_row(block_row_delivery& b, const block_copy& copy) {
    stmt_ctx* ctx = b.ctx;
    if (ctx->open_flags & OPEN_UPDATE_ANY)
        if (char* fetched = fetched_row_copy(b.rec)) std::memcpy(fetched, b.row, static_cast<size_t>(b.rec->row_stride));
    if (b.in_place) {
        *ctx->current_row = b.row;
    } else if (!b.one_by_one) {
        if (copy.bytes > 0) std::memcpy(copy.host_from, b.row + copy.row_from, static_cast<size_t>(copy.bytes));
        else b.one_by_one = true;
    }
}

// One value of the row by every step, its indicator (in the column's
// param_length already) as the fetch marks leave it: 0, or the status of
// the delivery. The column's param_value points at the value meanwhile.
int32_t deliver_block_value(block_row_delivery& b, const read_column& col, int64_t indicator, char* value) {
    table_column* t = col.column;
    const int16_t type = col.record->sql_type;
    const char* fetched = b.row + t->value_offset;
    void* bound = col.bind->param_value;
    col.bind->param_value = value;
    int32_t rc = 0;
    if (indicator == INDICATOR_UNWRITTEN) {
        char* text = t->host_kind == HOST_KIND_VARYING ? b.row + b.varying_at + t->area_offset : nullptr;
        rc = deliver_value(b.general_delivery(), col, indicator, {value, value, text});
        if (rc == 0 && b.wide_engine && sqlt_wide(type) && !text) {
            const int64_t limit = value_limit(col);
            std::memset(value + limit + 1, 0, static_cast<size_t>(limit + 1));
        }
    } else if (col.record->binary_as_text) {
        rc = deliver_value(b.general_delivery(), col, indicator,
                           {value, b.row + col.record->desc.datetime_area_offset, nullptr});
    } else if (sqlt_numeric(type) || sqlt_datetime(type)) {
        if (fetched_into_area(col.record)) fetched = b.row + col.record->desc.datetime_area_offset;
        else if (b.one_by_one && indicator != INDICATOR_NULL)
            std::memcpy(value, fetched, 8), fetched = value;
        if (sqlt_numeric(type)) deliver_number(col, indicator, {value, fetched, nullptr});
        else rc = deliver_datetime(col, indicator, {value, fetched, nullptr});
    } else if (type == SQLT_GUID) {
        deliver_block_guid(value, fetched, indicator, b.one_by_one, b.guid_braces, b.guid_lower, t->value_length);
    } else {
        const bool wide = b.wide_engine && sqlt_wide(type);
        char* text = t->host_kind == HOST_KIND_VARYING ? b.row + b.varying_at + t->area_offset : nullptr;
        if (b.one_by_one && !text && indicator != INDICATOR_NULL) {
            const int64_t room = wide ? 2 * value_limit(col) : value_limit(col);
            const int64_t n = indicator == INDICATOR_NO_TOTAL ? room : std::clamp<int64_t>(indicator, 0, room);
            std::memcpy(value, fetched, static_cast<size_t>(n));
        }
        const bool fits =
            !text && (sqlt_binary(type) || (sqlt_narrow_char(type) && !b.transcodes && !col.record->blob_literals)) &&
            deliver_fitting_text(col, indicator, value);
        if (!fits) {
            rc = deliver_value(b.general_delivery(), col, indicator, {value, text ? text : value, text});
        }
        // The UTF-16 text was longer than what replaced it: the rest of
        // the value's place holds nothing.
        if (rc == 0 && wide && !text) {
            const int64_t limit = value_limit(col);
            std::memset(value + limit + 1, 0, static_cast<size_t>(limit + 1));
        }
    }
    col.bind->param_value = bound;
    return rc;
}

// The indicator at `indicator_at` in the row, as the fetch marks leave
// it; `bound` is the column's place in the first row of the array.
[[gnu::always_inline]] inline int64_t block_indicator(const block_row_delivery& b, int64_t indicator_at,
                                                      const fetch_mark& mark, const void* bound) {
    int64_t indicator;
    std::memcpy(&indicator, b.row + indicator_at, sizeof indicator);
    if (!mark.marked) return indicator;
    return fetch_mark_checked(mark, indicator, static_cast<const char*>(bound) + b.row_offset);
}

int32_t finish_block_row(block_row_delivery& b, int32_t status) {
    stmt_ctx* ctx = b.ctx;
    if ((ctx->open_flags & OPEN_UPDATE_ANY) && !b.in_place) copy_for_update(ctx, read_columns(ctx), b.rec);
    ++b.rec->block_row;
    return status;
}

// A row of a read without a plan: every value by every step.
int32_t deliver_block_row(settings_call& c, const read_columns& cols, stmt_rec* rec, int32_t status) {
    block_row_delivery b(c.ctx, &c, rec);
    place_block_row(b, plan_block_copy(c.ctx, cols.count, [&cols](int32_t k) { return cols.at(k).column; }, rec));
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        table_column* t = col.column;
        const int64_t indicator =
            block_indicator(b, rec->indicator_offset + 8 * int64_t{k}, fetch_mark_of(c, col), col.bind->param_value);
        col.bind->param_length = indicator;
        char* value = b.in_place ? b.row + t->value_offset : static_cast<char*>(t->value_pointer);
        if (!value) continue;
        const int32_t rc = deliver_block_value(b, col, indicator, value);
        if (rc != 0) return rc;
        col.bind->change_mark = 0;
    }
    return finish_block_row(b, status);
}

// A row of a read whose delivery was planned when its columns were bound:
// the direct deliveries by the kind worked out then, every step for a
// value they cannot take.
// `call` may be null: the row needs no call of the connection unless one
// of its values takes every step.
int32_t deliver_planned_block_row(stmt_ctx* ctx, settings_call* call, delivery_plan& plan, stmt_rec* rec,
                                  int32_t status) {
    block_row_delivery b(ctx, call, rec, plan);
    place_block_row(b, plan.copy);
    delivery_step* const steps = plan.steps();
    for (int32_t k = 0; k < plan.count; ++k) {
        delivery_step& s = steps[k];
        col_desc* const bind = s.bind;
        const int64_t indicator = block_indicator(b, s.indicator_at, s.mark, bind->param_value);
        bind->param_length = indicator;
        char* value = b.in_place ? b.row + s.column->value_offset : static_cast<char*>(s.column->value_pointer);
        if (!value) continue;
        int32_t rc = deliver_planned(s, b.row + s.fetched_at, indicator, value, b);
        if (rc == DELIVER_ALL_STEPS) rc = deliver_block_value(b, s.as_column(), indicator, value);
        if (rc != 0) return rc;
        bind->change_mark = 0;
    }
    return finish_block_row(b, status);
}

// The marks of every row of the array before the next block is fetched.
void set_planned_block_marks(const delivery_plan& plan, const stmt_rec* rec) {
    const int64_t stride = rec->row_stride;
    const delivery_step* steps = const_cast<delivery_plan&>(plan).steps();
    for (int32_t k = 0; k < plan.count; ++k) {
        const delivery_step& s = steps[k];
        if (!s.mark.marked || !s.bind->indicator_ptr) continue;
        auto* indicator = reinterpret_cast<char*>(s.bind->indicator_ptr);
        auto* buffer = static_cast<char*>(s.bind->param_value);
        for (uint32_t r = 0; r < rec->array_rows; ++r) {
            int64_t word;
            fetch_mark_set(s.mark, &word, buffer ? buffer + r * stride : nullptr);
            std::memcpy(indicator + r * stride, &word, sizeof word);
        }
    }
}

// A block fetched: the marks set before, the block copy worked out
// after; 0, X_WEOF or the status of the failure.
int32_t fetch_block(settings_call& c, stmt_rec* rec, delivery_plan* plan, int32_t* fetch_rc) {
    stmt_ctx* ctx = c.ctx;
    if (plan) set_planned_block_marks(*plan, rec);
    else fetch_marks_set_block(c, read_columns(ctx), rec);
    const int32_t rc = odbc_call<ov_fetchscroll_fn>(c.hv, OV_SQLFETCHSCROLL, ctx, rec->hstmt, FETCH_NEXT, 0,
                                                    &rec->rows_fetched, rec->row_status, &c.diag);
    *fetch_rc = rc;
    if (rc == SQL_NO_DATA) {
        keep_diagnostics(c);
        finish_catalog_result(c, rec, false);
        trace_weof(c, "dugete");
        return X_WEOF;
    }
    if (!odbc_ok(rc)) {
        unprepare_after_failure(c, rec->hstmt);
        return odbc_failure(c, DBU_BLOCK_FETCH_FAILED);
    }
    rec->block_row = 0;
    if (rec->rows_fetched > rec->array_rows) rec->rows_fetched = rec->array_rows;
    if (rec->rows_fetched == 0) {
        keep_diagnostics(c);
        trace_weof(c, "dugete");
        return X_WEOF;
    }
    if (plan) {
        delivery_step* steps = plan->steps();
        plan->copy = plan_block_copy(ctx, plan->count, [steps](int32_t k) { return steps[k].column; }, rec);
        block_row_delivery::plan_block(ctx, rec, plan);
    }
    return 0;
}

int32_t deliver_next_row(settings_call& c, delivery_plan* plan, stmt_rec* rec, int32_t status) {
    if (plan) return deliver_planned_block_row(c.ctx, &c, *plan, rec, status);
    return deliver_block_row(c, read_columns(c.ctx), rec, status);
}

}  // namespace

int32_t dugete(stmt_ctx* ctx) {
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    stmt_rec* rec = state ? state->read_stmt : nullptr;
    if (rec && (rec->flags & READ_NO_ROWS)) return X_WEOF;
    if (!rec || !rec->row_buffer || !rec->row_status) return HOST_EBADARG;
    // A read whose column list is no longer the one its plan was made for
    // takes the general road.
    delivery_plan* plan = delivery_plan_of(ctx, rec);
    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const int64_t entry_bytes =
        row_status_entry_bytes(record && record->dbms_info ? record->dbms_info->dbms_type : 0);
    // The next row of the block, delivered with no message: nothing of the
    // connection is needed.
    if (plan && rec->block_row != 0 && rec->block_row < rec->rows_fetched) {
        const uint64_t row_status = row_status_of(rec, rec->block_row, entry_bytes);
        if (row_status != ROW_NOROW && row_status != ROW_ERROR) return deliver_planned_block_row(ctx, nullptr, *plan, rec, 0);
    }
    settings_call c(ctx);
    int32_t status = 0;
    if (rec->block_row == 0 || rec->block_row >= rec->rows_fetched) {
        int32_t rc = 0;
        const int32_t fetched = fetch_block(c, rec, plan, &rc);
        if (fetched != 0) return fetched;
        if (rc == SQL_SUCCESS_WITH_INFO) {
            const int32_t failed = block_message(c, &status);
            if (failed != 0) return failed;
            return deliver_next_row(c, plan, rec, status);
        }
    }
    const uint64_t row_status = row_status_of(rec, rec->block_row, entry_bytes);
    if (row_status == ROW_NOROW) {
        keep_diagnostics(c);
        finish_catalog_result(c, rec, false);
        return X_WEOF;
    }
    if (row_status == ROW_ERROR) {
        if (rec->block_row == 0) {
            const int32_t failed = block_message(c, &status);
            if (failed != 0) return failed;
        } else {
            // A failed row later in the block: the one-diagnostic message in
            // the error form, with what the error block holds of the block.
            const int32_t one = 1;
            host_call<svc::set_msg_params>(c.hv, 2, &one, 4, ctx->error.msg_text, ctx->error.msg_length);
            status = static_cast<int32_t>(static_cast<uint32_t>(FIRST_INFO_MESSAGE) | BLOCK_INFO_ERROR_FORM);
        }
    }
    return deliver_next_row(c, plan, rec, status);
}
