// dugete: one SQLFetchScroll fills the row array with a block of rows; each
// call hands the host the next row of the block, converted as a single-row
// read converts it.
#include "engine/query/block_fetch.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/query/fetch_common.h"
#include "engine/query/fetch_marks.h"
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
constexpr size_t GUID_LENGTH = 36;
constexpr size_t GUID_BRACED_LENGTH = 38;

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

// The block copy of a row's data: from the first requested value to the
// end of the data width, and only when that lies inside the host row.
struct block_copy {
    char* host_from = nullptr;
    int64_t row_from = 0;
    int64_t bytes = 0;
};

block_copy plan_block_copy(const stmt_ctx* ctx, const read_columns& cols, const stmt_rec* rec) {
    block_copy plan;
    int64_t first = INT64_MAX;
    char* base = nullptr;
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        if (!col.column->value_pointer) return {};
        if (col.column->value_offset < first) first = col.column->value_offset;
        base = static_cast<char*>(col.column->value_pointer) - col.column->value_offset;
    }
    if (!base || first < 0 || first >= rec->data_width) return {};
    if (ctx->host_row_length > 0 && rec->data_width > ctx->host_row_length) return {};
    plan.host_from = base + first;
    plan.row_from = first;
    plan.bytes = rec->data_width - first;
    return plan;
}

// A GUID of a block: its 36 characters, in braces on a connection with
// PRESERVE_GUID=NO; a NULL is blanks. Nothing past the host value is
// written, no terminator; a host value wider than the GUID (a driver that
// describes it longer) has blanks after it rather than the row's bytes.
void deliver_block_guid(char* value, const char* fetched, int64_t indicator, bool one_by_one, bool braces,
                        int64_t value_length) {
    const auto place = static_cast<size_t>(std::max<int64_t>(value_length, 0));
    if (indicator == INDICATOR_NULL) {
        std::memset(value, ' ', place);
        return;
    }
    const size_t characters = std::min(place, GUID_LENGTH);
    if (one_by_one) std::memcpy(value, fetched, std::min(static_cast<size_t>(std::max<int64_t>(indicator, 0)), characters));
    size_t end = characters;
    if (braces && place >= GUID_BRACED_LENGTH) {
        std::memmove(value + 1, value, GUID_LENGTH);
        value[0] = '{';
        value[GUID_LENGTH + 1] = '}';
        end = GUID_BRACED_LENGTH;
    }
    if (place > end) std::memset(value + end, ' ', place - end);
}

int32_t deliver_block_row(settings_call& c, const read_columns& cols, stmt_rec* rec, int32_t status) {
    stmt_ctx* ctx = c.ctx;
    char* row = static_cast<char*>(rec->row_buffer) + int64_t{rec->block_row} * rec->row_stride;
    const bool in_place = ctx->current_row != nullptr;
    // Before any value is converted in place: the row as the driver gave it.
    if (char* fetched = fetched_row_copy(rec)) std::memcpy(fetched, row, static_cast<size_t>(rec->row_stride));
    bool one_by_one = !in_place && ((c.conn->usage & 0x10) || (ctx->second_flags & CTX2_KEEP_READ_BUFFERS));
    if (in_place) {
        *ctx->current_row = row;
    } else if (!one_by_one) {
        const block_copy plan = plan_block_copy(ctx, cols, rec);
        if (plan.bytes > 0) std::memcpy(plan.host_from, row + plan.row_from, static_cast<size_t>(plan.bytes));
        else one_by_one = true;
    }
    // As in the row-by-row read, the general delivery is made only for a
    // value that needs it.
    std::optional<value_delivery> general;
    const engine_ctx* engine = engine_of(ctx);
    const bool transcodes = engine && engine->tc_data_to_session;
    const bool wide_engine = wide_binding(engine);
    const int64_t varying_at = round_up(rec->data_width, 8);
    const bool guid_braces = c.record && (c.record->flags & CONN_PRESERVE_GUID_NO);
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        table_column* t = col.column;
        const int16_t type = col.record->sql_type;
        int64_t indicator;
        std::memcpy(&indicator, row + rec->indicator_offset + 8 * int64_t{k}, sizeof indicator);
        const fetch_mark mark = fetch_mark_of(c, col);
        if (mark.marked) {
            const auto* bound = static_cast<const char*>(col.bind->param_value) + int64_t{rec->block_row} * rec->row_stride;
            indicator = fetch_mark_checked(mark, indicator, bound);
        }
        col.bind->param_length = indicator;
        const char* fetched = row + t->value_offset;
        char* value = in_place ? row + t->value_offset : static_cast<char*>(t->value_pointer);
        if (!value) continue;
        void* bound = col.bind->param_value;
        col.bind->param_value = value;
        int32_t rc = 0;
        if (indicator == INDICATOR_UNWRITTEN) {
            if (!general) general.emplace(c);
            char* text = t->host_kind == HOST_KIND_VARYING ? row + varying_at + t->area_offset : nullptr;
            rc = deliver_value(*general, col, indicator, {value, value, text});
            if (rc == 0 && wide_engine && sqlt_wide(type) && !text) {
                const int64_t limit = value_limit(col);
                std::memset(value + limit + 1, 0, static_cast<size_t>(limit + 1));
            }
        } else if (sqlt_numeric(type) || sqlt_datetime(type)) {
            if (fetched_into_area(col.record)) fetched = row + col.record->desc.datetime_area_offset;
            else if (one_by_one && indicator != INDICATOR_NULL)
                std::memcpy(value, fetched, 8), fetched = value;
            if (sqlt_numeric(type)) deliver_number(col, indicator, {value, fetched, nullptr});
            else rc = deliver_datetime(col, indicator, {value, fetched, nullptr});
        } else if (type == SQLT_GUID) {
            deliver_block_guid(value, fetched, indicator, one_by_one, guid_braces, t->value_length);
        } else {
            const bool wide = wide_engine && sqlt_wide(type);
            char* text = t->host_kind == HOST_KIND_VARYING ? row + varying_at + t->area_offset : nullptr;
            if (one_by_one && !text && indicator != INDICATOR_NULL) {
                const int64_t room = wide ? 2 * value_limit(col) : value_limit(col);
                const int64_t n = indicator == INDICATOR_NO_TOTAL ? room : std::clamp<int64_t>(indicator, 0, room);
                std::memcpy(value, fetched, static_cast<size_t>(n));
            }
            const bool fits = !text &&
                              (sqlt_binary(type) || (sqlt_narrow_char(type) && !transcodes && !col.record->blob_literals)) &&
                              deliver_fitting_text(col, indicator, value);
            if (!fits) {
                if (!general) general.emplace(c);
                rc = deliver_value(*general, col, indicator, {value, text ? text : value, text});
            }
            // The UTF-16 text was longer than what replaced it: the rest of
            // the value's place holds nothing.
            if (rc == 0 && wide && !text) {
                const int64_t limit = value_limit(col);
                std::memset(value + limit + 1, 0, static_cast<size_t>(limit + 1));
            }
        }
        col.bind->param_value = bound;
        if (rc != 0) return rc;
        col.bind->change_mark = 0;
    }
    if ((ctx->open_flags & OPEN_UPDATE_ANY) && !in_place) copy_for_update(ctx, cols, rec);
    ++rec->block_row;
    return status;
}

}  // namespace

int32_t dugete(stmt_ctx* ctx) {
    settings_call c(ctx);
    stmt_rec* rec = c.state ? c.state->read_stmt : nullptr;
    if (!rec || !rec->row_buffer || !rec->row_status) return HOST_EBADARG;
    const read_columns cols(ctx);
    int32_t status = 0;
    const int64_t entry_bytes = row_status_entry_bytes(c.dbms_type());
    if (rec->block_row == 0 || rec->block_row >= rec->rows_fetched) {
        fetch_marks_set_block(c, cols, rec);
        const int32_t rc = odbc_call<ov_fetchscroll_fn>(c.hv, OV_SQLFETCHSCROLL, ctx, rec->hstmt, FETCH_NEXT, 0,
                                                        &rec->rows_fetched, rec->row_status, &c.diag);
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
        if (rc == SQL_SUCCESS_WITH_INFO) {
            const int32_t failed = block_message(c, &status);
            if (failed != 0) return failed;
            return deliver_block_row(c, cols, rec, status);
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
    return deliver_block_row(c, cols, rec, status);
}
