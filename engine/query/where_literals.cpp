// Date, time and datetime constants of a passed-down WHERE clause, in the
// dialect of the data source: CAST forms for SQL Server, the DATE, TIME and
// TIMESTAMP functions for the DB2 family, ODBC escape clauses elsewhere.
// The values are written through the host's formats and transcoded into
// the DBMS encoding; every other piece comes transcoded already.
#include <cmath>
#include <cstring>

#include "records/driver_records.h"
#include "engine/core/dbms_value_facts.h"
#include "engine/core/driver_facts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/column_record.h"
#include "engine/query/where_passdown.h"
#include "engine/query/where_support.h"
#include "engine/text/datetime_parts.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// The transcoded date text must fit in 10 bytes and the time text in 30, the capacities handed to
// where_transcode.
constexpr int32_t DATE_TEXT_CAPACITY = 10;
constexpr int32_t TIME_TEXT_CAPACITY = 30;

// True only for a finite, integral value. Date and time constants must be whole; a datetime may
// carry a fraction.
bool whole(double v) { return !std::isnan(v) && !std::isinf(v) && std::floor(v) == v; }

// The value through a host format, then into the DBMS encoding.
int32_t value_text(dbms_vector* vector, double value, int32_t width, int32_t decimals, int32_t format,
                   char* out, int32_t capacity, int32_t* length, bool keep_leading_blank) {
    // The width must lie in 1..63 so the formatted text fits the local buffer, otherwise the
    // constant is declined. The width count of bytes is what gets transcoded.
    const host_vector* hv = module_host();
    char text[64];
    if (width <= 0 || width >= static_cast<int32_t>(sizeof text)) return WHR_DECLINED;
    if (host_call<svc::double_to_text>(hv, value, width, decimals, format, text) != 0) return WHR_DECLINED;
    // Unless the caller keeps it, a leading blank becomes '0'. A format that writes " 9:05:00"
    // thus yields "09:05:00".
    if (!keep_leading_blank && text[0] == ' ') text[0] = '0';
    return where_transcode(vector, text, width, out, capacity, length);
}

// Bundles what each literal writer uses: the SQL writer, the engine block holding the keyword
// texts and formats, and the shared keyword pieces.
struct pieces {
    passdown_writer w;
    engine_ctx* e;
    const eng_keyword_pieces* kw;
};

pieces pieces_of(dbms_vector* vector, sql_buffer* sql) {
    return {passdown_writer{sql, vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)},
            static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE)), eng_keywords(vector)};
}

const dbms_info* info_of(const conn_block* conn) {
    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    return record ? record->dbms_info : nullptr;
}

// The DATETIME2 option: the data-set value when it has one, else the LIBNAME value.
struct datetime2_choice {
    bool given = false;
    bool yes = false;
};
// A null statement context, as in the buffer forms, leaves only the LIBNAME level.
datetime2_choice datetime2_of(const conn_block* conn, const stmt_ctx* ctx) {
    const optpair* dataset = ctx ? &ctx->dataset_opts : nullptr;
    const optentry* ds = option_entry(dataset, DS_DATETIME2);
    const optentry* lib = option_entry(&conn->libname_opts, LIB_DATETIME2);
    datetime2_choice c;
    c.given = (ds && ds->given) || (lib && lib->given);
    const optentry* picked = ds && ds->present ? ds : lib;
    c.yes = option_is_word(picked, "YES");
    return c;
}

// A data source that keeps its datetimes as text compares a literal with
// that text, not with the instant the host reads from it: such a comparison
// stays with the host.
bool compared_as_text(const conn_block* conn) { return value_facts_of(info_of(conn)).datetimes_as_text; }

}  // namespace

// A fractional date is rejected as WHR_USYN before the text check. SQL Server takes the 8-wide
// yymmddn text in a cast to DATE from version 10, and to DATETIME before that. DB2 takes the
// 10-wide yymmdd text in its DATE function. Every other source takes the text in the ODBC date
// escape.
int32_t put_date_literal(conn_block* conn, dbms_vector* vector, double value, sql_buffer* sql) {
    if (!conn || !vector || !sql) return HOST_EBADARG;
    if (!whole(value)) return WHR_USYN;
    if (compared_as_text(conn)) return WHR_DECLINED;
    const dbms_info* info = info_of(conn);
    const uint32_t type = info ? info->dbms_type : 0;
    pieces p = pieces_of(vector, sql);
    const bool sqlserver = (type & DBMS_SQLSERVER) != 0;
    char text[DATE_TEXT_CAPACITY];
    int32_t length = 0;
    int32_t rc = sqlserver ? value_text(vector, value, 8, 0, p.e->yymmddn_format, text, sizeof text, &length, true)
                           : value_text(vector, value, 10, 0, p.e->yymmdd_format, text, sizeof text, &length, true);
    // From here each put runs only while rc is 0, so the first failure skips every later piece and
    // is returned.
    if (rc != 0) return rc;
    const passdown_writer& w = p.w;
    if (sqlserver) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_cast_open);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_as);
        // info is not null here, because sqlserver can only be set from info's type.
        if (rc == 0) rc = info->dbms_version >= 10.0 ? w.put(p.e->kw_date) : w.put(p.e->kw_datetime);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else if (type & DBMS_DB2) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_date);
        if (rc == 0) rc = w.put(p.kw->lparen);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_open);
        if (rc == 0) rc = w.put(p.e->kw_escape_date);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_close);
    }
    return rc;
}

int32_t put_time_literal(conn_block* conn, dbms_vector* vector, double value, sql_buffer* sql) {
    if (!conn || !vector || !sql) return HOST_EBADARG;
    if (!whole(value)) return WHR_USYN;
    if (compared_as_text(conn)) return WHR_DECLINED;
    const dbms_info* info = info_of(conn);
    const uint32_t type = info ? info->dbms_type : 0;
    pieces p = pieces_of(vector, sql);
    char text[TIME_TEXT_CAPACITY];
    int32_t length = 0;
    // The time of day is written 8 wide through the engine's time format, with a leading blank
    // made '0'.
    int32_t rc = value_text(vector, value, 8, 0, eng_time_format(vector), text, sizeof text, &length, false);
    if (rc != 0) return rc;
    const passdown_writer& w = p.w;
    if (type & DBMS_SQLSERVER) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_cast_open);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_as);
        // SQL Server from version 10 gets a cast to TIME; before that, a cast to DATETIME.
        if (rc == 0) rc = info->dbms_version >= 10.0 ? w.put(p.e->kw_time) : w.put(p.e->kw_datetime);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else if (type & DBMS_DB2) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_time);
        if (rc == 0) rc = w.put(p.kw->lparen);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_open);
        if (rc == 0) rc = w.put(p.e->kw_escape_time);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(text, length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_close);
    }
    return rc;
}

// Values that are not a number or are infinite are rejected. Oracle before version 9 rejects any
// fraction. The fraction digits come from a size chosen from the timestamp type rows, the
// DATETIME2 option and column_size.
int32_t put_datetime_literal(conn_block* conn, double value, sql_buffer* sql, const stmt_ctx* ctx,
                             int32_t column_size) {
    if (!conn || !conn->vector || !sql) return HOST_EBADARG;
    dbms_vector* vector = conn->vector;
    if (std::isnan(value) || std::isinf(value)) return WHR_USYN;
    const dbms_info* info = info_of(conn);
    const uint32_t type = info ? info->dbms_type : 0;
    const bool fraction = std::floor(value) != value;
    if ((type & DBMS_ORACLE) && info->dbms_version < 9.0 && fraction) return WHR_USYN;
    if (compared_as_text(conn)) return WHR_DECLINED;

    const datetime2_choice d2 = datetime2_of(conn, ctx);
    bool wide = d2.yes;
    const dbms_type_entry* timestamp = info ? &info->type_table[dbms_type_index(93)] : nullptr;
    int32_t s1 = timestamp ? timestamp->column_size : 0;
    // A type that takes fraction digits its type row does not show compares
    // them too: the literal carries them.
    const int32_t unlisted = timestamp ? driver_unlisted_fraction_digits(info, timestamp->type_name) : 0;
    // A timestamp type row showing no fraction digits is widened by its unlisted digits. For
    // example, s1 19 with 3 unlisted digits becomes 23.
    if (unlisted > 0 && s1 <= 19) s1 = 20 + unlisted;
    const bool has_s2 = info && info->type_table[DBMS_TYPE_ALT_TIMESTAMP].type_name[0] != 0;
    const int32_t s2 = has_s2 ? info->type_table[DBMS_TYPE_ALT_TIMESTAMP].column_size : 0;
    const bool sqlserver = (type & DBMS_SQLSERVER) != 0;
    int32_t size = 0;
    // This applies to SQL Server through a driver other than SQLSRV32 with DATETIME2 not given.
    // The column size picks the smaller or the larger of the two timestamp sizes, and the larger
    // one makes the cast wide. For example, with sizes 23 and 27, a column size of 23 gives 23, 27
    // gives 27 and wide, and 30 picks neither.
    if (column_size > 0 && sqlserver && !(type & DBMS_DRIVER_SQLSRV32) && !d2.given) {
        if (s1 > 0 && has_s2 && s2 > 0) {
            const int32_t lo = s1 < s2 ? s1 : s2;
            const int32_t hi = s1 < s2 ? s2 : s1;
            if (column_size <= lo) {
                size = lo;
            } else if (column_size <= hi) {
                size = hi;
                wide = true;
            }
        }
    } else if (column_size > 0 && (!sqlserver || (type & DBMS_DRIVER_SQLSRV32))) {
        if (s1 > 0 && has_s2 && s2 > 0 && s1 != s2) {
            const int32_t smaller = s1 < s2 ? s1 : s2;
            if (smaller >= column_size) size = smaller;
        }
    }
    // Fallbacks: a fractional value whose main size has no fraction uses the alternative size. SQL
    // Server without a wide cast is held to 23. Otherwise the main size is used.
    if (size == 0) {
        if (fraction && s1 <= 19 && has_s2 && s2 > 19)
            size = s2;
        else if (sqlserver && !wide && s1 > 23)
            size = 23;
        else
            size = s1;
    }
    // Fraction digits are size minus 20, capped at 9, and 0 for sizes up to 19. So 23 gives 3, 27
    // gives 7 and 19 gives none.
    const int32_t digits = size > 19 ? (size - 20 > 9 ? 9 : size - 20) : 0;

    const host_vector* hv = module_host();
    // The host splits the datetime into a date and a time of day, formatted separately.
    const double date = host_call<svc::datepart>(hv, value);
    const double time = host_call<svc::timepart>(hv, value);
    pieces p = pieces_of(vector, sql);
    const bool db2 = (type & DBMS_DB2) != 0;
    char date_text[DATE_TEXT_CAPACITY];
    char time_text[TIME_TEXT_CAPACITY];
    int32_t date_length = 0;
    int32_t time_length = 0;
    int32_t rc = value_text(vector, date, 10, 0, p.e->yymmdd_format, date_text, sizeof date_text, &date_length, true);
    if (rc == 0)
        rc = value_text(vector, time, digits == 0 ? 8 : digits + 9, digits, eng_time_format(vector), time_text,
                        sizeof time_text, &time_length, db2);
    if (rc != 0) return rc;
    const passdown_writer& w = p.w;
    if (sqlserver) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_cast_open);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(date_text, date_length);
        // SQL Server joins the date and time with T inside one quoted text.
        if (rc == 0) rc = w.put("T", 1);
        if (rc == 0) rc = w.put(time_text, time_length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_as);
        // DATETIME2 is used only when the size exceeds 23 and the cast is wide. Otherwise the cast
        // is to DATETIME, which the fallback to 23 keeps in step with.
        if (rc == 0) rc = size > 23 && wide ? w.put(p.e->kw_datetime2) : w.put(p.e->kw_datetime);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else if (db2) {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_timestamp);
        if (rc == 0) rc = w.put(p.kw->lparen);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(date_text, date_length);
        // A DB2 time text that already starts with a blank supplies the separator itself, so no
        // second blank is written.
        if (rc == 0 && !(time_length > 0 && time_text[0] == ' ')) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(time_text, time_length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->rparen);
    } else {
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_open);
        if (rc == 0) rc = w.put(p.e->kw_escape_timestamp);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(date_text, date_length);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(time_text, time_length);
        if (rc == 0) rc = w.put(p.kw->quote);
        if (rc == 0) rc = w.put(p.kw->blank);
        if (rc == 0) rc = w.put(p.e->kw_escape_close);
    }
    return rc;
}

// ---- the WHERE forms ------------------------------------------------------

int32_t duwhrdate(passdown_node* node, void*, passdown_request* request) {
    if (!node || !request || !request->ctx || !request->sql) return HOST_EBADARG;
    return put_date_literal(request->ctx->conn, request->vector, node->value, request->sql);
}

int32_t duwhrtime(passdown_node* node, void*, passdown_request* request) {
    if (!node || !request || !request->ctx || !request->sql) return HOST_EBADARG;
    return put_time_literal(request->ctx->conn, request->vector, node->value, request->sql);
}

// On SQL Server and DB2, a column noted by duwhrcol supplies its host length as the column size. A
// missing note, column 0, or a column past the visible ones gives 0, which leaves the size to the
// type rows.
int32_t duwhrdttm(passdown_node* node, void*, passdown_request* request) {
    if (!node || !request || !request->ctx || !request->sql) return HOST_EBADARG;
    stmt_ctx* ctx = request->ctx;
    const dbms_info* info = info_of(ctx->conn);
    int32_t column_size = 0;
    const passdown_column_note* note = request->column_note;
    if (info && (info->dbms_type & (DBMS_SQLSERVER | DBMS_DB2)) && note && note->column > 0) {
        const table_desc* table = where_table_of(ctx);
        if (table && note->column <= table->visible_count) {
            const auto* record = static_cast<const column_record*>(table->columns[note->column - 1].column_record);
            if (record) column_size = record->host_length;
        }
    }
    return put_datetime_literal(ctx->conn, node->value, request->sql, ctx, column_size);
}

// ---- the buffer forms -----------------------------------------------------

namespace {

using literal_writer = int32_t (*)(conn_block* conn, double value, sql_buffer* sql);

// Resets the literal buffer, then writes into it only if the reset succeeded. out->length is set
// whatever the result.
int32_t into_buffer(dravello_caller* caller, double value, literal_buffer* out, literal_writer write) {
    if (!caller || !caller->conn || !caller->conn->vector || !out) return HOST_EBADARG;
    dbms_vector* vector = caller->conn->vector;
    sql_buffer sql{out->text, 0, LITERAL_BUFFER_BYTES, nullptr};
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&sql);
    if (rc == 0) rc = write(caller->conn, value, &sql);
    out->length = sql.length;
    return rc;
}

}  // namespace

int32_t dulitdate(dravello_caller* caller, double value, literal_buffer* out, void*) {
    return into_buffer(caller, value, out, [](conn_block* c, double v, sql_buffer* s) {
        return put_date_literal(c, c->vector, v, s);
    });
}

int32_t dulittime(dravello_caller* caller, double value, literal_buffer* out, void*) {
    return into_buffer(caller, value, out, [](conn_block* c, double v, sql_buffer* s) {
        return put_time_literal(c, c->vector, v, s);
    });
}

int32_t dulitdttm(dravello_caller* caller, double value, literal_buffer* out, void*) {
    return into_buffer(caller, value, out, [](conn_block* c, double v, sql_buffer* s) {
        // With no statement context and column size 0, only LIBNAME's DATETIME2 and the type rows
        // decide the fraction digits.
        return put_datetime_literal(c, v, s, nullptr, 0);
    });
}

// Always declines. It leaves out empty: the buffer is reset when there is a vector to do it, and
// the length is set to 0 in any case.
int32_t dulitnone(dravello_caller* caller, double, literal_buffer* out, void*) {
    if (out) {
        if (caller && caller->conn && caller->conn->vector) {
            sql_buffer sql{out->text, 0, LITERAL_BUFFER_BYTES, nullptr};
            (void)caller->conn->vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&sql);
        }
        out->length = 0;
    }
    return WHR_DECLINED;
}
