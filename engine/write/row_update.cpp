// duupd: the new row goes into the read cursor's bound row and SQLSetPos
// updates it, or an UPDATE of the changed columns positioned on the cursor
// runs, or (Netezza) an UPDATE by row id; and the change test they share.
#include "engine/write/row_update.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/conn_settings.h"
#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/qualified_name.h"
#include "engine/query/table_manage.h"
#include "engine/query/number_fetch.h"
#include "engine/query/read_columns.h"
#include "engine/text/text_datetime.h"
#include "engine/text/text_padded.h"
#include "engine/query/update_copies.h"
#include "engine/core/driver_facts.h"
#include "engine/write/column_ignore.h"
#include "engine/write/kept_changes.h"
#include "engine/write/row_identity.h"
#include "engine/write/row_statements.h"
#include "engine/write/set_position_guard.h"
#include "engine/write/update_forms.h"
#include "engine/write/update_values.h"
#include "engine/write/value_range.h"
#include "engine/bulk/external_load.h"

namespace {

constexpr int32_t SETPOS_POSITION = 0, SETPOS_UPDATE = 2;
constexpr int32_t FREE_CLOSE = 0, FREE_RESET_PARAMS = 3;
constexpr int32_t SQL_NO_DATA_RC = 100;
constexpr int32_t PS_SELECT_FOR_UPDATE = 0x4, POS_UPDATE = 0x4;
constexpr int32_t CURSOR_NAME_BUFFER = 32;

// Every exit of duupd and of the positioned form goes through here, so the trace shows the status
// word; the status itself is returned unchanged.
int32_t exit_duupd(update_call& c, int32_t status) {
    c.trace("%s: Exit duupd, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

// ---- set position ----------------------------------------------------------

// The new value of column k into its bound place of the row array.
int32_t put_bound_value(update_call& c, const read_column& col, int32_t k, const char* new_row, char* row,
                        const stmt_rec* rec) {
    const table_column& t = *col.column;
    const column_record& r = *col.record;
    const int type = r.sql_type;
    // Each column has an 8-byte length word at indicator_offset + 8k; for example, k = 3 with an
    // offset of 200 puts column 3's word at byte 224 of the row.
    char* indicator_at = row + rec->indicator_offset + 8 * static_cast<int64_t>(k);
    // The word starts as null, and a branch replaces it only once a value is written, so a missing
    // host value or a failed conversion sends the column as null.
    int64_t word = INDICATOR_NULL;
    const char* value = new_row + t.value_offset;
    if (sqlt_numeric(type)) {
        // A number is already in its bound place (duupd2 writes it with put_update_number before
        // calling here), so only its 8-byte length is set.
        if (!host_value_missing(value)) word = 8;
    } else if (sqlt_datetime(type)) {
        if (!host_value_missing(value)) {
            double v;
            std::memcpy(&v, value, sizeof v);
            char* slot = row + r.desc.datetime_area_offset;
            const uint64_t size = r.desc.column_size;
            // TIME2 takes its fraction digits from the description; the other types derive them
            // from the column size past 20, so a size of 19 gives none and a size of 23 gives 3.
            const int32_t digits = type == SQLT_SS_TIME2 ? r.desc.decimal_digits : (size > 19 ? static_cast<int32_t>(size - 20) : 0);
            int32_t invalid = 0;
            if (type == SQLT_TIME) {
                // Bound as text, as the read fetches it, with the fraction
                // digits of the column (at most the host's microseconds).
                int32_t length = 0;
                // When the conversion fails, the word stays null.
                if (dt_to_time_text(v, t.format_class, update_time_digits(c, r), slot, &length) == 0) word = length;
                std::memcpy(indicator_at, &word, sizeof word);
                return 0;
            }
            if (fetched_as_text(r.fetch_form)) {
                // A date or timestamp the read fetches as text goes back as text.
                odbc_timestamp ts{};
                if (type == SQLT_DATE) {
                    odbc_date d{};
                    invalid = dt_to_odbc_date(v, t.format_class, &d);
                    ts.year = d.year;
                    ts.month = d.month;
                    ts.day = d.day;
                } else {
                    invalid = dt_to_odbc_timestamp(v, t.format_class, digits, &ts);
                }
                // timestamp_to_text returns the text length, which becomes the word; a conversion
                // that answers 1 leaves the column null.
                if (invalid != 1) word = timestamp_to_text(ts, type != SQLT_DATE, digits, slot);
                std::memcpy(indicator_at, &word, sizeof word);
                return 0;
            }
            // A date or timestamp fetched as a struct is converted straight into the column's
            // datetime area.
            if (type == SQLT_DATE) invalid = dt_to_odbc_date(v, t.format_class, reinterpret_cast<odbc_date*>(slot));
            else if (type == SQLT_SS_TIME2)
                invalid = dt_to_odbc_time2(v, t.format_class, digits, reinterpret_cast<odbc_time2*>(slot));
            else
                invalid = dt_to_odbc_timestamp(v, t.format_class, digits, reinterpret_cast<odbc_timestamp*>(slot));
            // For a driver flagged as refusing dates past year 9999, such a value is refused with
            // a range error instead of being sent.
            if (invalid != 1 && refuses_dates_past_9999(c.info) && date_past_9999(type, slot))
                return refuse_column_value(c.hv, r, EXT_VALUE_RANGE);
            // The word is the size of the struct that was written: 16 bytes for a timestamp, 12
            // for TIME2 and 6 for a date.
            if (invalid != 1) word = type == SQLT_TIMESTAMP ? 16 : (type == SQLT_SS_TIME2 ? 12 : 6);
        }
    } else {
        // The bound place of a text: in the row for fixed values, in the
        // row's varying part for a varying one, whose text the host row
        // only points at.
        const int64_t varying_at = round_up(rec->data_width, 8);
        const bool varying = t.host_kind == HOST_KIND_VARYING;
        char* place = varying ? row + varying_at + t.area_offset : row + t.value_offset;
        const int64_t room = value_limit(col);
        text_value tv = text_of(t, new_row);
        // A host text longer than the column's room is cut to that room.
        if (tv.length > room) tv.length = room;
        // A fixed host value is padded with blanks, binary ones too.
        int64_t length = (sqlt_binary(type) && varying) || !tv.text ? tv.length : text_trimmed_length(tv.text, tv.length);
        const char* text = tv.text;
        // For an empty value, empty_goes_as_null decides whether the column goes as null (the word
        // stays null) or as the text it supplies, which is capped at the room.
        if (length == 0) {
            int32_t given = 0;
            if (empty_goes_as_null(c, r, &text, &given)) {
                std::memcpy(indicator_at, &word, sizeof word);
                return 0;
            }
            length = given < room ? given : room;
        }
        const engine_ctx* engine = c.engine();
        if (wide_binding(engine) && sqlt_wide(type)) {
            // A wide column under a wide binding is transcoded to UTF-16 within 2 × room bytes; a
            // negative byte count means the transcoding failed.
            const int64_t bytes = text_to_utf16(c, text, length, place, 2 * room);
            if (bytes < 0) {
                if (host_trace_on(c.hv, TRACE_ODBC_CALLS))
                    host_call<svc::trace_printf>(c.hv, "****ERROR***** Failed to transcode data");
                return DBU_TRANSCODE;
            }
            // Two zero bytes end the UTF-16 text, and the word counts bytes, not characters.
            place[bytes] = place[bytes + 1] = 0;
            word = bytes;
        } else {
            // memmove is used because the text may already lie in its bound place; a binary value
            // gets no terminating zero.
            if (length > 0 && place != text) std::memmove(place, text, static_cast<size_t>(length));
            if (!sqlt_binary(type)) place[length] = 0;
            word = length;
        }
    }
    std::memcpy(indicator_at, &word, sizeof word);
    return 0;
}

// True when a double shows all 15 significant digits: a driver converting
// with 15 may have rounded what the data source holds to them (a value of
// fewer digits came through whole).
bool shows_15_digits(double v) {
    char text[48];
    // %.14e prints 15 significant digits. For example, 0.1 prints as 1.00000000000000e-01, whose
    // last digit 0 shows it needed fewer digits, while 1.0/3 prints as 3.33333333333333e-01.
    std::snprintf(text, sizeof text, "%.14e", v);
    const char* e = std::strchr(text, 'e');
    if (!e) return false;
    // d.ddd…e±x: the last mantissa digit is not a trailing zero.
    return e[-1] != '0';
}

// Why a fetched value cannot go back to the driver as it was read, or null:
// a text or binary value cut to its buffer (01004), an integer a double
// cannot hold exactly (past 2^53), which the read rounded, a number of 15
// significant digits from a driver that converts with 15 (`fifteen`), or a
// datetime with seconds from one that writes datetimes to the minute.
const char* fetched_value_changed(const read_column& col, const char* value, int64_t word, bool wide,
                                  bool fifteen, bool to_the_minute) {
    const int type = col.record->sql_type;
    // A null was read exactly, so it can always go back.
    if (word == INDICATOR_NULL) return nullptr;
    if (sqlt_numeric(type)) {
        // A BIGINT or BIT is fetched as an integer, exactly; every other
        // number as a double, which rounds an integer past 2^53.
        if (number_fetch_of(col.record->desc) != number_fetch::as_double) return nullptr;
        const int described = col.record->desc.sql_type;
        // Integer-typed descriptions, and exact numerics with no decimal digits, hold whole
        // numbers.
        const bool integer = described == SQLT_BIGINT || described == 4 || described == 5 || described == -6 ||
                             ((described == 2 || described == 3) && col.record->desc.decimal_digits == 0);
        double v;
        std::memcpy(&v, value, sizeof v);
        // Whole numbers the drivers convert with every digit.
        if (integer) return std::fabs(v) >= 0x1p53 ? "was rounded when it was read" : nullptr;
        if (fifteen && std::isfinite(v) && shows_15_digits(v)) return "was read with the driver's 15 significant digits";
        return nullptr;
    }
    if (sqlt_datetime(type)) {
        // Only a timestamp can carry seconds that writing to the minute would drop.
        if (!to_the_minute || type != SQLT_TIMESTAMP) return nullptr;
        odbc_timestamp ts;
        std::memcpy(&ts, value, sizeof ts);
        return ts.second != 0 || ts.fraction != 0 ? "holds seconds, which the driver writes back to the minute"
                                                  : nullptr;
    }
    // A wide buffer holds twice the character limit in bytes. A word past that room, or no total
    // at all, means the driver cut the value.
    const int64_t room = wide ? 2 * value_limit(col) : value_limit(col);
    return word == INDICATOR_NO_TOTAL || word > room ? "was cut when it was read" : nullptr;
}

// The reason goes to the host as substitution text that names the column (empty when it has no
// name), and the whole update is refused.
int32_t refuse_changed_column(update_call& c, const table_column& t, const char* how) {
    std::string text = "the value of column ";
    text.append(t.name ? t.name : "", static_cast<size_t>(t.name && t.name_length > 0 ? t.name_length : 0));
    text += std::string(" ") + how + "; the update would write it back changed";
    host_call<svc::set_msg_params>(c.hv, 1, text.data(), static_cast<int32_t>(text.size()));
    c.trace("%s: Exit duupd2, rc = DBU_UPDATERR", "SQLSRV");
    return DBU_UPDATERR;
}

// This refuses the whole update before any value reaches the driver.
int32_t refuse_unfitting_value(update_call& c, const table_column& t) {
    std::string text = "the new value of column ";
    text.append(t.name ? t.name : "", static_cast<size_t>(t.name && t.name_length > 0 ? t.name_length : 0));
    text += " does not fit its type";
    host_call<svc::set_msg_params>(c.hv, 1, text.data(), static_cast<int32_t>(text.size()));
    c.trace("%s: Exit duupd2, rc = DBU_UPDATERR", "SQLSRV");
    return DBU_UPDATERR;
}

// Where column k of a row of the array is bound, and how many bytes.
struct bound_place {
    int64_t at = 0;
    int64_t bytes = 0;
};
// This follows put_bound_value's placement: the datetime area, a number's value offset, the
// varying part, or the fixed value offset. The byte count includes the terminator, so a wide limit
// of 10 gives 22 bytes.
bound_place bound_place_of(const read_column& col, const stmt_rec* rec, bool wide) {
    const table_column& t = *col.column;
    const int type = col.record->sql_type;
    if (fetched_into_area(col.record)) return {col.record->desc.datetime_area_offset, fetch_area_bytes(col.record)};
    if (sqlt_numeric(type)) return {t.value_offset, 8};
    const int64_t bytes = wide ? 2 * value_limit(col) + 2 : value_limit(col) + 1;
    if (t.host_kind == HOST_KIND_VARYING) return {round_up(rec->data_width, 8) + t.area_offset, bytes};
    return {t.value_offset, bytes};
}

int32_t duupd2(update_call& c, const char* new_row) {
    stmt_rec* rec = c.state->read_stmt;
    // block_row is 1-based; a value of 0, or no row buffer, means no row has been fetched into the
    // array.
    if (!rec->row_buffer || rec->block_row == 0 || rec->row_stride <= 0) {
        host_call<svc::set_msg_params>(c.hv, 1, "no current row", 14);
        return DBU_UPDATERR;
    }
    // After an earlier set-position failure on this open, no further change goes to the driver.
    if (const int32_t refused = set_position_refusal(c); refused != 0) {
        c.trace("%s: Exit duupd2, rc = DBU_UPDATERR", "SQLSRV");
        return refused;
    }
    // Row block_row of the array starts at (block_row − 1) × row_stride; for example, row 3 with a
    // stride of 120 starts at byte 240.
    char* row = static_cast<char*>(rec->row_buffer) + static_cast<int64_t>(rec->block_row - 1) * rec->row_stride;
    // The row as fetched, with its length words: an unchanged value goes
    // back to the driver as the driver gave it, or is left alone where the
    // driver honours SQL_COLUMN_IGNORE. Without that copy every column is
    // taken as changed.
    const char* fetched = fetched_row_copy(rec);
    const bool ignore = driver_has(c.info, driver_fact::honours_column_ignore);
    const bool fifteen = driver_has(c.info, driver_fact::converts_with_15_digits);
    const bool to_the_minute = driver_has(c.info, driver_fact::writes_datetimes_to_the_minute);
    const bool wide_engine = wide_binding(c.engine());
    const read_columns cols(c.ctx);
    bool any_changed = false;
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const table_column& t = *col.column;
        const bool wide = wide_engine && sqlt_wide(col.record->sql_type);
        const int64_t word_at = rec->indicator_offset + 8 * static_cast<int64_t>(k);
        // An unchanged column is either left to the driver's SQL_COLUMN_IGNORE or restored to its
        // fetched bytes and word, but only after a check that the read did not alter the value.
        if (fetched && update_column_changed(c.ctx, new_row, k) == 0) {
            int64_t word = COLUMN_IGNORE;
            if (!ignore) {
                std::memcpy(&word, fetched + word_at, sizeof word);
                const bound_place p = bound_place_of(col, rec, wide);
                const char* value = fetched + (fetched_into_area(col.record) ? p.at : t.value_offset);
                if (const char* how = fetched_value_changed(col, value, word, wide, fifteen, to_the_minute))
                    return refuse_changed_column(c, t, how);
                // The fetched bytes are copied back only when their place lies wholly inside one
                // row.
                if (p.bytes > 0 && p.at >= 0 && p.at + p.bytes <= rec->row_stride)
                    std::memcpy(row + p.at, fetched + p.at, static_cast<size_t>(p.bytes));
            }
            // The word is written after the value, whether it is the fetched word or the ignore
            // marker.
            std::memcpy(row + word_at, &word, sizeof word);
            continue;
        }
        // A number is bound in place, in the form it was fetched in (a
        // BIGINT or BIT as an integer): the new value goes there so.
        if (sqlt_numeric(col.record->sql_type) && !host_value_missing(new_row + t.value_offset)) {
            double v;
            std::memcpy(&v, new_row + t.value_offset, sizeof v);
            // A false return from put_update_number means the new value does not fit the fetched
            // form, and the update is refused before anything reaches the driver.
            if (!put_update_number(*col.record, number_fetch_of(col.record->desc), v, row + t.value_offset))
                return refuse_unfitting_value(c, t);
        }
        // This is set before put_bound_value; a failure there returns at once anyway.
        any_changed = true;
        const int32_t rc = put_bound_value(c, col, k, new_row, row, rec);
        if (rc != 0) return rc;
    }
    // Every column left alone: nothing to send, as in the positioned form
    // (MariaDB's connector fails such an update, 21S02).
    if (ignore && fetched && !any_changed) {
        c.trace("%s: Exit duupd, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    const int32_t rc = setpos_sequence(c, rec, SETPOS_UPDATE);
    // setpos_sequence leaves 100 in native_error when the driver changed no row, and in that case
    // nothing is noted as kept.
    if (rc == 0 && c.ctx->error.native_error != SQL_NO_DATA_RC) kept_changes_note(c, new_row);
    if (rc == 0) return 0;
    c.trace("%s: Exit duupd2, rc = DBU_UPDATERR", "SQLSRV");
    return rc;
}

// ---- positioned UPDATE -----------------------------------------------------

int32_t new_update_stmt(update_call& c, stmt_rec** out) {
    // The record comes from the engine pool, which is the pool free_update_stmt returns it to. It
    // is hung on the open before its column list exists, so a later failure still leaves it for
    // freeing.
    auto* stmt = static_cast<stmt_rec*>(pool_alloc(c.engine_pool(), sizeof(stmt_rec), POOL_ZERO));
    if (!stmt) return X_ENOMEM;
    c.state->update_stmt = stmt;
    if (make_update_columns(c, stmt, c.ctx->table->visible_count) != 0) return X_ENOMEM;
    if (c.sql_init(&stmt->sql) != 0) return X_ENOMEM;
    *out = stmt;
    return 0;
}

// This fetches the read cursor's name for WHERE CURRENT OF, in a buffer of 32 bytes including the
// terminator.
int32_t cursor_name(update_call& c, char* name, int16_t* length) {
    return odbc_call<ov_getcursorname_fn>(c.hv, OV_SQLGETCURSORNAME, c.ctx, c.state->read_stmt->hstmt, name,
                                          CURSOR_NAME_BUFFER, length, &c.diag);
}

// This holds a changed column's index among the table's columns and the parameter type it is bound
// with.
struct changed_column {
    int32_t index;
    param_type type;
};

int32_t positioned_update(update_call& c, const char* new_row) {
    // Without the driver's support for SELECT FOR UPDATE or for positioned update, the host gets
    // DBU_NOSFU.
    if (!positioned_form_possible(c)) {
        c.trace("%s: Exit duupd, rc = DBU_NOSFU", "SQLSRV");
        return DBU_NOSFU;
    }
    stmt_state* state = c.state;
    stmt_rec* stmt = state->update_stmt;
    bool fresh = false;
    int32_t rc = 0;
    // A statement that another path has set up is freed and rebuilt from scratch.
    if (stmt && (state->flags & STATE_UPDATE_STMT_SET)) {
        free_update_stmt(stmt, c.ctx);
        stmt = nullptr;
        state->flags &= ~STATE_UPDATE_STMT_SET;
    }
    if (!stmt) {
        rc = new_update_stmt(c, &stmt);
        fresh = true;
    }
    // The update runs on the main handle, closed and with its parameters reset first, while the
    // read cursor stays open for CURRENT OF.
    void* hstmt = c.record->hstmt_main;
    if (rc == 0) {
        int32_t r = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, c.ctx->statement_number,
                                              &c.diag);
        if (odbc_ok(r))
            r = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_RESET_PARAMS,
                                          c.ctx->statement_number, &c.diag);
        if (!odbc_ok(r)) rc = c.failure(DBU_UPDATE_PREPARE);
    }
    if (rc != 0) {
        free_update_stmt(state->update_stmt, c.ctx);
        c.mark_failure();
        return exit_duupd(c, rc);
    }

    // The statement text over the changed columns, and the value area.
    std::vector<changed_column> changed;
    const table_desc* table = c.ctx->table;
    // area adds up the slot of every visible column, not only the changed ones, so the buffer made
    // on the first call fits any later set of changed columns.
    int64_t area = 0;
    // The text is rebuilt on each call because the set of changed columns can differ from one row
    // to the next.
    if (rc == 0) rc = c.sql_init(&stmt->sql);
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const auto* engine = c.engine();
    const sql_writer w = c.writer(&stmt->sql);
    if (rc == 0) rc = w.put(kw->update);
    if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->set);
    if (rc == 0) rc = w.put(kw->blank);
    for (int32_t i = 0; rc == 0 && i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        const column_record* r = record_of_column(t);
        if (!r) continue;
        const param_type p = update_param_type(c, t, *r, update_form::positioned);
        area += p.slot_size;
        // Only columns marked as changed enter the SET list; the others still count toward area.
        if (update_column_changed(c.ctx, new_row, i) != 1) continue;
        if (!changed.empty()) rc = w.put(kw->comma);
        if (rc == 0)
            rc = dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, NAME_COLUMN, &stmt->sql,
                                  c.ctx->open_flags);
        if (rc == 0) rc = w.put(kw->equals);
        if (rc == 0) rc = w.put(engine->kw_param_marker);
        changed.push_back({i, p});
    }
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->where);
    if (rc == 0) rc = w.put(engine->kw_current_of);
    if (rc == 0) {
        char name[CURSOR_NAME_BUFFER] = {};
        int16_t length = 0;
        // The cursor name's length is measured with strnlen within the buffer rather than taken
        // from the driver's count.
        if (!odbc_ok(cursor_name(c, name, &length))) rc = c.failure(DBU_UPDATERR);
        else rc = w.put(name, static_cast<int32_t>(strnlen(name, sizeof name)));
    }
    // The value area is made only with a fresh statement, and it is at least 8 bytes when no
    // column has a slot.
    if (rc == 0 && fresh) {
        stmt->row_buffer_size = static_cast<int32_t>(area > 0 ? area : 8);
        stmt->row_buffer = pool_alloc(c.own_pool(), stmt->row_buffer_size, POOL_ZERO);
        if (!stmt->row_buffer) rc = X_ENOMEM;
    }
    // When no column changed, nothing is bound or run and the update succeeds.
    if (rc == 0 && changed.empty()) {
        c.trace("%s: Exit duupd, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    // Binding, each changed column at the next slot of the value area.
    int64_t at = 0;
    for (const changed_column& ch : changed) {
        if (rc != 0) break;
        col_desc& d = stmt->columns->entries[ch.index];
        d.param_value = static_cast<char*>(stmt->row_buffer) + at;
        at += ch.type.slot_size;
        // The parameter number is the column's 1-based position in changed, which matches the
        // order of the markers in the SET list.
        const int32_t number = static_cast<int32_t>(&ch - changed.data()) + 1;
        const int32_t r = odbc_call<ov_bindparameter_fn>(
            c.hv, OV_SQLBINDPARAMETER, hstmt, number, 1, ch.type.c_type, ch.type.sql_type, ch.type.size,
            ch.type.digits, d.param_value, ch.type.slot_size, &d.param_length, &c.diag);
        if (!odbc_ok(r)) rc = c.failure(DBU_UPDATE_BIND);
    }
    if (rc != 0) {
        free_update_stmt(state->update_stmt, c.ctx);
        c.mark_failure();
        return exit_duupd(c, rc);
    }

    // Values are filled after binding, into the places the parameters point at.
    for (const changed_column& ch : changed) {
        const table_column& t = table->columns[ch.index];
        col_desc& d = stmt->columns->entries[ch.index];
        rc = fill_update_param(c, t, *record_of_column(t), ch.type, new_row, static_cast<char*>(d.param_value),
                               &d.param_length, update_form::positioned);
        if (rc != 0) return exit_duupd(c, rc);
    }

    const int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecdirect_fn>(
        c.hv, OV_SQLEXECDIRECT, c.ctx, hstmt, stmt->sql.text, stmt->sql.length, nullptr, 0, &c.diag));
    // No data means CURRENT OF matched no row; this is success, with 100 left in the native-error
    // field.
    if (r == SQL_NO_DATA_RC) {
        c.ctx->error.native_error = SQL_NO_DATA_RC;
        c.trace("%s: Exit duupd, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    // 01S04 is ODBC's SQLSTATE for more than one row updated.
    const bool many_rows = r == 1 && std::memcmp(c.diag.sqlstate, "01S04", 5) == 0;
    // Changing several rows is allowed only when the library option for multiple rows is YES.
    if (many_rows && !option_is_word(option_entry(c.libname, LIB_UPDATE_MULT_ROWS), "YES"))
        return exit_duupd(c, many_rows_refused(c, hstmt));
    // Any other information return ends with the update warning.
    if (r == 1 && !many_rows) return exit_duupd(c, c.failure(DBU_UPDATE_WARNING));
    if (!odbc_ok(r)) return exit_duupd(c, c.failure(DBU_EXECUTE));
    // For this DBMS type, any further results are drained, and their diagnostics go to a throwaway
    // record.
    if (c.dbms_type() & DBMS_SQLSERVER) {
        diag_record quiet{};
        while (odbc_ok(odbc_call<ov_moreresults_fn>(c.hv, OV_SQLMORERESULTS, hstmt, &quiet))) {
        }
    }
    c.trace("%s: Exit duupd, rc = SUCCESS", "SQLSRV");
    return 0;
}

}  // namespace

int32_t update_column_changed(stmt_ctx* ctx, const void* new_row, int32_t index) {
    // For an open without OPEN_UPDATE_ANY, every column counts as changed.
    if (!(ctx->open_flags & OPEN_UPDATE_ANY)) return 1;
    auto* state = static_cast<stmt_state*>(ctx->state);
    const col_list* list = state && state->read_stmt ? state->read_stmt->columns : nullptr;
    // A missing list or an index out of range counts as changed.
    if (!list || index < 0 || index >= list->count) return 1;
    col_desc& d = list->entries[index];
    // The mark is cached per column: 1 means changed and 2 means the same; any other value makes
    // all marks be computed at once.
    if (d.change_mark == 1) return 1;
    if (d.change_mark == 2) return 0;
    // Every mark starts at 1, so a column that compute_change_marks leaves untouched counts as
    // changed.
    std::vector<int16_t> marks(static_cast<size_t>(list->count), 1);
    compute_change_marks(ctx, new_row, marks.data(), list->count);
    for (int32_t k = 0; k < list->count; ++k) list->entries[k].change_mark = marks[static_cast<size_t>(k)];
    return list->entries[index].change_mark == 1 ? 1 : 0;
}

void free_update_stmt(stmt_rec* stmt, stmt_ctx* ctx) {
    if (!stmt) return;
    auto* state = static_cast<stmt_state*>(ctx->state);
    dbms_vector* v = ctx->conn->vector;
    auto* engine_pool = static_cast<host_pool*>(v->slot(SLOT_ENG_POOL));
    // Buffers and lists come from the open's pool, or from the engine pool when the open has none;
    // the record itself always goes back to the engine pool.
    host_pool* own = ctx->pool ? ctx->pool : engine_pool;
    if (stmt->row_buffer) pool_free(own, stmt->row_buffer, stmt->row_buffer_size);
    if (col_list* l = stmt->columns) {
        if (l->entries) pool_free(own, l->entries, -1, POOL_FREE_UNSIZED);
        pool_free(own, l, sizeof(col_list));
    }
    if (stmt->value_buffer) pool_free(own, stmt->value_buffer, stmt->value_buffer_size);
    if (stmt->row_copy) pool_free(own, stmt->row_copy, stmt->row_copy_size);
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&stmt->sql);
    pool_free(engine_pool, stmt, sizeof(stmt_rec));
    // The open's pointer is cleared only when it points at this record.
    if (state && state->update_stmt == stmt) state->update_stmt = nullptr;
}

int32_t duupd(stmt_ctx* ctx, void* new_row) {
    update_call c(ctx);
    c.trace_entry("duupd");
    // Missing state, read statement, table or new row is refused with HOST_EBADARG.
    if (!c.state || !c.state->read_stmt || !ctx->table || !new_row) return exit_duupd(c, HOST_EBADARG);
    const char* row = static_cast<const char*>(new_row);
    int32_t status;
    if (c.dbms_type() & DBMS_NETEZZA) {
        status = dunetupd(c, row);
        // Only a memory failure marks the open failed here; setpos_sequence marks its own
        // failures.
        if (status == X_ENOMEM) c.mark_failure();
    } else {
        const row_finder f = row_finder_of(c);
        // A cursor open that does not use SQLSetPos takes the positioned UPDATE, which traces its
        // own exit.
        if (f == row_finder::cursor && use_setpos_update(ctx) != 1) return positioned_update(c, row);
        if (f == row_finder::cursor) status = duupd2(c, row);
        else if (f == row_finder::none) status = no_row_finder(c);
        else status = own_row_update(c, row, f);
        if (status == X_ENOMEM) c.mark_failure();
    }
    return exit_duupd(c, status);
}
