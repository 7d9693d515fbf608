// How an update open's changes find their row, and the condition that names
// the row in the engine's own UPDATE and DELETE.
#include "engine/write/row_identity.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/column_names.h"
#include "engine/core/conn_settings.h"
#include "engine/core/driver_facts.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/number_fetch.h"
#include "engine/query/read_columns.h"
#include "engine/query/search_pattern.h"
#include "engine/query/table_manage.h"
#include "engine/query/update_copies.h"
#include "engine/text/text_padded.h"
#include "engine/write/catalog_probe.h"
#include "engine/write/kept_changes.h"
#include "engine/write/row_update.h"
#include "engine/write/set_position_guard.h"
#include "engine/write/update_values.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t C_CHAR = 1, C_SHORT = 5, C_BINARY = -2, C_WCHAR = -8, C_SBIGINT = -25;
constexpr int32_t SQL_BIGINT_TYPE = -5, SQL_VARCHAR_TYPE = 12, SQL_SMALLINT_TYPE = 5, SQL_REAL_TYPE = 7;
constexpr int32_t SQL_NO_DATA_RC = 100;
constexpr int32_t ROWID_CHARS = 20;
constexpr int32_t KEY_NAME_BYTES = 258;
constexpr int16_t SQL_IC_MIXED_CASE = 4;  // SQL_IDENTIFIER_CASE: names found in any case

// The names under which SQLite answers the rowid, in the order tried: a
// column of the table under one of them hides the rowid there.
constexpr const char* k_sqlite_rowid_names[] = {"rowid", "_rowid_", "oid"};

// PostgreSQL's id of a row: its table (a partition or child of the table
// read) and its place there, as one text "tableoid(block,offset)".
constexpr char k_ctid_expression[] =
    "CAST(CAST(tableoid AS VARCHAR(10)) || CAST(ctid AS VARCHAR(30)) AS VARCHAR(40))";
constexpr char k_ctid_condition_first[] = "tableoid = ? AND ";
constexpr char k_ctid_condition_second[] = "ctid = ?";

bool named(const table_column& t, const char* name) {
    const size_t n = std::strlen(name);
    return t.name && t.name_length == static_cast<int32_t>(n) && strncasecmp(t.name, name, n) == 0;
}

// The rowid name of this SQLite table, or null when every one is a column.
const char* sqlite_rowid_name(const stmt_ctx* ctx) {
    const table_desc* table = ctx->table;
    for (const char* name : k_sqlite_rowid_names) {
        bool taken = false;
        for (int32_t i = 0; table && i < table->visible_count && !taken; ++i) taken = named(table->columns[i], name);
        if (!taken) return name;
    }
    return nullptr;
}

// True when a statement selecting `expression` from the table compiles
// (SQLite compiles at prepare: a table WITHOUT ROWID has none).
bool table_answers(settings_call& c, const std::string& expression) {
    dbms_vector* v = c.conn->vector;
    auto* pool = static_cast<host_pool*>(v->slot(SLOT_ENG_POOL));
    sql_buffer sql{};
    const int32_t size = v->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    if (v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, size) != 0) return false;
    const eng_keyword_pieces* kw = eng_keywords(v);
    const sql_writer w{&sql, v->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = w.put(kw->select);
    if (rc == 0) rc = w.put(expression.data(), static_cast<int32_t>(expression.size()));
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->from);
    if (rc == 0) rc = append_qualified_name(c.ctx, &sql);
    bool answers = false;
    if (rc == 0) {
        catalog_probe probe(c);
        if (probe.made()) {
            answers = odbc_ok(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, probe.hstmt, sql.text, sql.length,
                                                          &probe.quiet));
            // A driver that defers the prepare (psqlODBC) tells when it is
            // first asked for the result columns.
            int16_t columns = 0;
            if (answers)
                answers = odbc_ok(odbc_call<ov_numresultcols_fn>(c.hv, OV_SQLNUMRESULTCOLS, probe.hstmt, &columns,
                                                                 &probe.quiet)) &&
                          columns > 0;
        }
    }
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
    return answers;
}

// ---- the primary key -------------------------------------------------------

struct key_part {
    int16_t seq;
    std::string name;
};

// The data source's primary key of the table, as it lists it; false when
// the list failed.
bool primary_key_parts(update_call& c, std::vector<key_part>* parts) {
    catalog_probe probe(c);
    if (!probe.made()) return false;
    char name[KEY_NAME_BYTES] = {};
    int64_t name_length = 0, seq_length = 0;
    int16_t seq = 0;
    bool ok = odbc_ok(odbc_call<ov_primarykeys_fn>(c.hv, OV_SQLPRIMARYKEYS, c.ctx, probe.hstmt, probe.catalog,
                                                   probe.catalog_length, probe.schema, probe.schema_length,
                                                   c.ctx->dbms_table_name, c.ctx->dbms_table_name_length,
                                                   &probe.quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, probe.hstmt, 4, C_CHAR, name,
                                                int64_t{sizeof name}, &name_length, &probe.quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, probe.hstmt, 5, C_SHORT, &seq,
                                                int64_t{sizeof seq}, &seq_length, &probe.quiet));
    while (ok) {
        const int32_t rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, nullptr, probe.hstmt, &probe.quiet);
        if (rc == SQL_NO_DATA_RC) break;
        if (!odbc_ok(rc) || name_length <= 0 || name_length >= static_cast<int64_t>(sizeof name)) ok = false;
        else parts->push_back({seq, std::string(name, static_cast<size_t>(name_length))});
    }
    return ok;
}

// The described columns of the table's primary key, in key order; empty
// when it has none or one of them is not read.
std::vector<int32_t> primary_key_columns(update_call& c) {
    std::vector<int32_t> columns;
    const uint32_t functions = c.info ? c.info->function_bits : 0;
    if (c.info && functions != 0 && !(functions & FUNC_PRIMARYKEYS)) return columns;
    std::vector<key_part> parts;
    if (!primary_key_parts(c, &parts) || parts.empty()) return columns;
    std::sort(parts.begin(), parts.end(), [](const key_part& a, const key_part& b) { return a.seq < b.seq; });
    const table_desc* table = c.ctx->table;
    for (const key_part& p : parts) {
        int32_t found = -1, folded = -1, folded_count = 0;
        for (int32_t i = 0; i < table->visible_count; ++i) {
            const table_column& t = table->columns[i];
            if (!t.name || t.name_length != static_cast<int32_t>(p.name.size())) continue;
            if (std::memcmp(t.name, p.name.data(), p.name.size()) == 0) found = i;
            else if (strncasecmp(t.name, p.name.data(), p.name.size()) == 0) folded = i, ++folded_count;
        }
        if (found < 0 && folded_count == 1) found = folded;
        if (found < 0) return {};
        columns.push_back(found);
    }
    return columns;
}

// True when the data source's table list gives the open's table as a view.
bool table_is_view(update_call& c) {
    catalog_probe probe(c);
    if (!probe.made()) return false;
    // The schema and the table are patterns to the table list; a name is not.
    const std::string escape = search_pattern_escape(c.conn);
    const std::string schema = escape_search_pattern(probe.schema, probe.schema_length, escape);
    // The name as the data source finds it: PostgreSQL folds a bare LV to lv.
    const std::string resolved = dbms_name_resolved(c.conn, c.libname, c.dataset, c.ctx->dbms_table_name,
                                                    c.ctx->dbms_table_name_length, NAME_TABLE);
    const std::string table = escape_search_pattern(resolved.data(), static_cast<int32_t>(resolved.size()), escape);
    const bool any_case = driver_has(c.info, driver_fact::finds_names_in_any_case) ||
                          (c.info && c.info->identifier_case == SQL_IC_MIXED_CASE);
    char name[KEY_NAME_BYTES] = {}, type[KEY_NAME_BYTES] = {};
    int64_t name_length = 0, type_length = 0;
    bool ok = odbc_ok(odbc_call<ov_tables_fn>(c.hv, OV_SQLTABLES, c.ctx, probe.hstmt, probe.catalog,
                                              probe.catalog_length, schema.empty() ? nullptr : schema.data(),
                                              static_cast<int32_t>(schema.size()), table.data(),
                                              static_cast<int32_t>(table.size()), nullptr, 0, &probe.quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, probe.hstmt, 3, C_CHAR, name,
                                                int64_t{sizeof name}, &name_length, &probe.quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, probe.hstmt, 4, C_CHAR, type,
                                                int64_t{sizeof type}, &type_length, &probe.quiet));
    bool view = false;
    while (ok && !view) {
        const int32_t rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, nullptr, probe.hstmt, &probe.quiet);
        if (!odbc_ok(rc)) break;
        // A pattern's "_" may have listed another table too.
        const size_t n = resolved.size();
        view = name_length == static_cast<int64_t>(n) &&
               (any_case ? strncasecmp(name, resolved.data(), n) : std::memcmp(name, resolved.data(), n)) == 0 &&
               type_length == 4 && strncasecmp(type, "VIEW", 4) == 0;
    }
    return view;
}

// The key's columns kept for the open: [count, column...] in the read
// statement's key buffer, which a keyed read alone uses otherwise (an
// update open is never keyed) and the close frees.
void keep_key(update_call& c, stmt_rec* read, const std::vector<int32_t>& columns) {
    auto* kept = static_cast<int32_t*>(pool_alloc(c.own_pool(), static_cast<int64_t>(sizeof(int32_t)) *
                                                                     static_cast<int64_t>(columns.size() + 1),
                                                  POOL_ZERO));
    if (!kept) return;
    kept[0] = static_cast<int32_t>(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) kept[k + 1] = columns[k];
    read->key_buffer = kept;
    read->flags |= READ_ROW_BY_KEY;
}

// ---- the condition's parameters ------------------------------------------

// How a part of the condition tests its column's value as read.
enum value_test : int32_t {
    TEST_KEY_EQUAL,        // c = ?: a key, the data source's own equality
    TEST_EXACT_TEXT,       // byte for byte, whatever the collation
    TEST_EXACT_REAL,       // a FLOAT, as the double it was read as
    TEST_EXACT_DECIMAL,    // a number read as its text
    TEST_EQUAL_NULL_SAFE,  // a number, date or time
    TEST_EXACT_BINARY,     // bytes, a BIT of several bits as its bytes too
};

// The exact forms of the data source that compares text under a collation
// (driver_facts.h); the column's name goes between the two pieces.
struct test_pieces {
    const char* before;
    const char* after;
};
constexpr test_pieces k_test_pieces[] = {
    {"", " = ?"},
    {"BINARY CONVERT(", " USING utf8mb4) <=> BINARY CONVERT(? USING utf8mb4)"},
    {"", " <=> CAST(? AS FLOAT)"},
    {"", " <=> CAST(? AS DECIMAL(65,30))"},
    {"", " <=> ?"},
    {"BINARY ", " <=> ?"},
};
constexpr char k_one_row_only[] = " LIMIT 1";

struct condition_part {
    int32_t column;  // described column of a key part; -1 for the row id
    int32_t test;    // value_test of a column's part
    int32_t piece;   // of the row id text: 0 all of it, 1 its table, 2 its place
    int32_t c_type;
    int32_t sql_type;
    uint64_t size;
    int32_t digits;
    int64_t capacity;
    int64_t slot_at;  // from the start of the block
    int64_t word;
};
struct condition_block {
    int32_t count;
    int32_t finder;
    condition_part parts[1];
};

int64_t block_bytes(int32_t count) {
    return static_cast<int64_t>(sizeof(condition_block)) +
           static_cast<int64_t>(sizeof(condition_part)) * (count > 0 ? count - 1 : 0);
}
char* slot_of(condition_block* b, const condition_part& p) { return reinterpret_cast<char*>(b) + p.slot_at; }

// As du_bindcols binds a column of the read: the fetched value's C type
// and the bytes of its place.
void fetched_binding(const read_column& col, bool wide, int32_t* c_type, int64_t* bytes) {
    const column_record* r = col.record;
    const int16_t type = r->sql_type;
    if (number_fetched_as_text(r)) {
        *c_type = C_CHAR;
        *bytes = NUMBER_FETCH_TEXT_BYTES;
    } else if (sqlt_numeric(type)) {
        *c_type = number_c_type(number_fetch_of(r->desc));
        *bytes = 8;
    } else if (type == SQLT_SS_TIME2) {
        *c_type = C_BINARY;
        *bytes = r->desc.octet_length;
    } else if (type == SQLT_TIME) {
        *c_type = TIME_C_TYPE;
        *bytes = TIME_TEXT_BYTES;
    } else if (sqlt_datetime(type)) {
        *c_type = type;
        *bytes = r->desc.octet_length;
    } else if (sqlt_binary(type)) {
        *c_type = C_BINARY;
        *bytes = value_limit(col) + 1;
    } else if (wide && sqlt_wide(type)) {
        *c_type = C_WCHAR;
        *bytes = 2 * value_limit(col) + 2;
    } else {
        *c_type = C_CHAR;
        *bytes = value_limit(col) + 1;
    }
}

// Where the read bound column k in a row of the row array.
int64_t fetched_place(const read_column& col, const stmt_rec* rec) {
    const table_column& t = *col.column;
    if (fetched_into_area(col.record)) return col.record->desc.datetime_area_offset;
    if (!sqlt_numeric(col.record->sql_type) && t.host_kind == HOST_KIND_VARYING)
        return round_up(rec->data_width, 8) + t.area_offset;
    return t.value_offset;
}

int32_t refuse_row(update_call& c, const std::string& why) {
    host_call<svc::set_msg_params>(c.hv, 1, why.data(), static_cast<int32_t>(why.size()));
    return DBU_UPDATERR;
}

std::string column_name(const table_column& t) {
    return t.name && t.name_length > 0 ? std::string(t.name, static_cast<size_t>(t.name_length)) : std::string();
}

// The exact test of a column's value as read, or -1 with the reason when
// the data source has none for it.
int32_t exact_test_of(const read_column& col, const char** why) {
    const column_record* r = col.record;
    if (r->desc.sql_type == SQLT_BIT) {
        // Read as one signed byte: only BIT(1) comes through as it is held.
        if (r->desc.column_size == 1) return TEST_EQUAL_NULL_SAFE;
        *why = "is a BIT of more than one bit, whose value the read does not hold whole";
        return -1;
    }
    if (number_fetched_as_text(r)) return TEST_EXACT_DECIMAL;
    if (sqlt_numeric(r->sql_type)) return r->desc.sql_type == SQL_REAL_TYPE ? TEST_EXACT_REAL : TEST_EQUAL_NULL_SAFE;
    if (sqlt_binary(r->sql_type)) return TEST_EXACT_BINARY;
    if (sqlt_datetime(r->sql_type)) return TEST_EQUAL_NULL_SAFE;
    return TEST_EXACT_TEXT;
}

// True when the read may hold less than a value of the column (its fetch
// buffer is shorter than the column's longest value).
bool value_may_be_cut(const read_column& col) {
    const column_record* r = col.record;
    if (sqlt_numeric(r->sql_type) || number_fetched_as_text(r) || sqlt_datetime(r->sql_type)) return false;
    const int64_t longest = r->desc.octet_length;
    return longest <= 0 || longest > value_limit(col);
}

// A part testing column k as read, in the binding of its fetch.
condition_part value_part(const read_column& col, int32_t k, int32_t test, bool wide) {
    condition_part p{};
    p.column = k;
    p.test = test;
    fetched_binding(col, wide, &p.c_type, &p.capacity);
    p.sql_type = col.record->desc.sql_type;
    p.size = col.record->desc.column_size;
    p.digits = col.record->desc.decimal_digits;
    if (test == TEST_EXACT_REAL) p.sql_type = SQLT_DOUBLE;
    // A value read as text goes as text: the driver would read a time's
    // text itself, and refuses one with a fraction (driver_facts.h).
    if (p.c_type == C_CHAR) p.sql_type = SQL_VARCHAR_TYPE;
    // A BIT(1) read as a byte goes as that number.
    if (col.record->desc.sql_type == SQLT_BIT) p.sql_type = SQL_SMALLINT_TYPE;
    return p;
}

// The tests of the row's values as read, appended to `parts`: every column
// of a table without a key (false, naming the column, when one has no
// exact test); with a key, every text and binary column whose value the
// read holds whole.
bool value_parts(update_call& c, bool keyed, std::vector<condition_part>* parts, std::string* refusal) {
    const read_columns cols(c.ctx);
    const bool wide = wide_binding(c.engine());
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const char* why = nullptr;
        const int32_t test = exact_test_of(col, &why);
        // With a key, the texts and bytes, which the collation compares
        // loosely: a number or a date the server holds apart from what the
        // driver hands over (a part-zero date) would fail a test of it.
        const bool loose = test == TEST_EXACT_TEXT || test == TEST_EXACT_BINARY;
        if (test < 0 || (keyed && (!loose || value_may_be_cut(col)))) {
            if (keyed) continue;
            if (refusal) *refusal = "column " + column_name(*col.column) + " " + why;
            return false;
        }
        parts->push_back(value_part(col, k, test, wide));
    }
    return true;
}

condition_block* make_condition(update_call& c, stmt_rec* stmt, row_finder f) {
    std::vector<condition_part> parts;
    const auto id_part = [](int32_t piece, int32_t sql_type, int64_t capacity) {
        condition_part p{};
        p.column = -1;
        p.piece = piece;
        p.c_type = C_CHAR;
        p.sql_type = sql_type;
        p.size = static_cast<uint64_t>(capacity - 1);
        p.capacity = capacity;
        return p;
    };
    if (f == row_finder::sqlite_rowid) {
        // The rowid goes as the integer it is: the SQLite driver would
        // otherwise hand SQLite a text to convert for every row.
        condition_part p = id_part(0, SQL_BIGINT_TYPE, 8);
        p.c_type = C_SBIGINT;
        p.size = 19;
        parts.push_back(p);
    } else if (f == row_finder::postgres_ctid) {
        parts.push_back(id_part(1, SQL_VARCHAR_TYPE, 16));
        parts.push_back(id_part(2, SQL_VARCHAR_TYPE, 40));
    } else if (f == row_finder::primary_key) {
        const stmt_rec* read = c.state->read_stmt;
        const auto* key = static_cast<const int32_t*>(read->key_buffer);
        const read_columns cols(c.ctx);
        const bool wide = wide_binding(c.engine());
        for (int32_t k = 0; key && k < key[0]; ++k) {
            if (key[k + 1] >= cols.count) return nullptr;
            const read_column col = cols.at(key[k + 1]);
            condition_part p{};
            p.column = key[k + 1];
            p.test = TEST_KEY_EQUAL;
            fetched_binding(col, wide, &p.c_type, &p.capacity);
            p.sql_type = col.record->desc.sql_type;
            p.size = col.record->desc.column_size;
            p.digits = col.record->desc.decimal_digits;
            parts.push_back(p);
        }
        // The key finds the row through its index; the values as read
        // tell whether it is still the row read.
        if (driver_has(c.info, driver_fact::compares_text_under_collation)) (void)value_parts(c, true, &parts, nullptr);
    } else if (f == row_finder::every_value) {
        if (!value_parts(c, false, &parts, nullptr)) return nullptr;
    }
    if (parts.empty()) return nullptr;
    const auto count = static_cast<int32_t>(parts.size());
    int64_t at = round_up(block_bytes(count), 8);
    for (condition_part& p : parts) {
        p.slot_at = at;
        at += round_up(p.capacity > 0 ? p.capacity : 8, 8);
    }
    auto* b = static_cast<condition_block*>(pool_alloc(c.own_pool(), at, POOL_ZERO));
    if (!b) return nullptr;
    b->count = count;
    b->finder = static_cast<int32_t>(f);
    for (int32_t k = 0; k < count; ++k) b->parts[k] = parts[static_cast<size_t>(k)];
    stmt->key_buffer = b;
    return b;
}

condition_block* condition_of(const stmt_rec* stmt) { return static_cast<condition_block*>(stmt->key_buffer); }


}  // namespace

bool set_position_faulty(const dbms_info* info) {
    return driver_has(info, driver_fact::set_position_update_unsafe) ||
           driver_has(info, driver_fact::set_position_changes_limited) ||
           driver_has(info, driver_fact::set_position_matches_every_value);
}

namespace {

// The engine's own statements change the rows: the driver's set-position
// change is faulty, and so is its positioned UPDATE and DELETE where it
// finds the row by its values.
bool own_changes_due(update_call& c) {
    if (!set_position_faulty(c.info)) return false;
    return use_setpos_update(c.ctx) == 1 || driver_has(c.info, driver_fact::set_position_matches_every_value);
}

// The open's rows have neither an id nor a key: refused at the open,
// before any row is read (an update in which no column changes sends
// nothing, so a later refusal would not come for it).
int32_t refuse_unnamed_rows(update_call& c, bool view) {
    if (!view) return no_row_finder(c);
    const std::string table(c.ctx->dbms_table_name ? c.ctx->dbms_table_name : "",
                            static_cast<size_t>(c.ctx->dbms_table_name_length > 0 ? c.ctx->dbms_table_name_length : 0));
    const std::string why = table + " is a view: its rows have no row id and no primary key, so no change can name "
                                    "one of them; update or delete the rows of the table it shows";
    return refuse_row(c, why);
}

// A table without a key one of whose columns has no exact test: refused
// at the open, naming the table and the column.
int32_t refuse_inexact_rows(update_call& c, const std::string& refusal) {
    const std::string table(c.ctx->dbms_table_name ? c.ctx->dbms_table_name : "",
                            static_cast<size_t>(c.ctx->dbms_table_name_length > 0 ? c.ctx->dbms_table_name_length : 0));
    return refuse_row(c, "no row of the table " + table +
                             " can be changed exactly: it has no primary key, and its " + refusal +
                             ", so a row cannot be told from one equal to it; give the table a primary key");
}

// How the open's rows are named, decided once at the open: the id the data
// source gives them, else the primary key; for neither, DBU_UPDATERR.
int32_t find_row_naming(update_call& c, stmt_rec* read) {
    read->flags |= READ_ROW_ID_SOUGHT | READ_ROW_KEY_SOUGHT;
    kept_changes_begin(c);
    const bool sqlite = driver_has(c.info, driver_fact::rows_have_sqlite_rowid);
    const bool postgres = driver_has(c.info, driver_fact::rows_have_postgres_ctid);
    // SQLite answers a view's rowid, as NULL; PostgreSQL's has no tableoid.
    const bool view = (sqlite || postgres) && table_is_view(c);
    if (!view && sqlite) {
        // A SQLite table WITHOUT ROWID, or one whose columns take every
        // name of the rowid, has none: its primary key names its rows.
        const char* name = sqlite_rowid_name(c.ctx);
        if (name && table_answers(c, name)) read->flags |= READ_ROW_BY_SQLITE_ROWID;
    } else if (!view && postgres && table_answers(c, k_ctid_expression)) {
        read->flags |= READ_ROW_BY_CTID;
    }
    if (read->flags & (READ_ROW_BY_SQLITE_ROWID | READ_ROW_BY_CTID)) return 0;
    const std::vector<int32_t> key = primary_key_columns(c);
    if (!key.empty()) {
        keep_key(c, read, key);
        return 0;
    }
    // A data source that compares under a collation: the row is named by
    // every value as read, exactly, where each column has an exact test.
    if (driver_has(c.info, driver_fact::compares_text_under_collation)) {
        std::vector<condition_part> parts;
        std::string refusal;
        if (!value_parts(c, false, &parts, &refusal)) return refuse_inexact_rows(c, refusal);
        read->flags |= READ_ROW_BY_VALUES;
        return 0;
    }
    if (!driver_has(c.info, driver_fact::set_position_update_unsafe) &&
        !driver_has(c.info, driver_fact::set_position_changes_limited))
        return 0;
    return refuse_unnamed_rows(c, view);
}

}  // namespace

int32_t append_row_id_column(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql) {
    if (!(ctx->open_flags & OPEN_UPDATE_ANY)) return 0;
    update_call c(ctx);
    if ((c.dbms_type() & DBMS_NETEZZA) || !c.state || !c.state->read_stmt || !c.record) return 0;
    if (!own_changes_due(c)) return 0;
    stmt_rec* read = c.state->read_stmt;
    if (!(read->flags & READ_ROW_ID_SOUGHT)) {
        const int32_t rc = find_row_naming(c, read);
        if (rc != 0) return rc;
    }
    std::string expression;
    if (read->flags & READ_ROW_BY_SQLITE_ROWID) {
        const char* name = sqlite_rowid_name(ctx);
        if (name) expression = std::string("CAST(") + name + " AS TEXT)";
    } else if (read->flags & READ_ROW_BY_CTID) {
        expression = k_ctid_expression;
    }
    if (expression.empty()) return 0;
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{sql, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = column_count > 0 ? w.put(kw->comma) : 0;
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(expression.data(), static_cast<int32_t>(expression.size()));
    if (rc == 0) read->flags |= STMTREC_NETEZZA_ROWID;
    return rc;
}

int32_t update_read_columns(stmt_ctx* ctx, std::vector<int32_t>* columns) {
    table_desc* table = ctx->table;
    update_call c(ctx);
    const int32_t visible = table->visible_count > 0 ? table->visible_count : 0;
    std::vector<bool> read(static_cast<size_t>(visible), false);
    // A requested number that names no column is refused, as the list of
    // every requested column refuses it.
    for (int32_t k = 0; table->requested && k < table->requested_count; ++k) {
        if (table->requested[k] < 0 || table->requested[k] >= visible) return DBU_NO_COLUMN;
        read[static_cast<size_t>(table->requested[k])] = true;
    }
    stmt_rec* rec = c.state ? c.state->read_stmt : nullptr;
    const bool named_by_engine = !(c.dbms_type() & DBMS_NETEZZA) && rec && c.record && own_changes_due(c);
    bool found_now = false;
    if (named_by_engine && !(rec->flags & READ_ROW_ID_SOUGHT)) {
        // The naming judges every column of the table, not the host's few.
        const int32_t asked = table->requested_count;
        table->requested_count = 0;
        const int32_t rc = find_row_naming(c, rec);
        table->requested_count = asked;
        if (rc != 0) return rc;
        found_now = true;
    }
    if (named_by_engine && driver_has(c.info, driver_fact::compares_text_under_collation))
        read.assign(static_cast<size_t>(visible), true);
    auto* key = named_by_engine && (rec->flags & READ_ROW_BY_KEY) ? static_cast<int32_t*>(rec->key_buffer) : nullptr;
    for (int32_t k = 0; key && k < key[0]; ++k)
        if (key[k + 1] >= 0 && key[k + 1] < visible) read[static_cast<size_t>(key[k + 1])] = true;
    if (named_by_engine && (rec->flags & READ_ROW_BY_SQLITE_ROWID))
        for (int32_t i = 0; i < visible; ++i)
            for (const char* name : k_sqlite_rowid_names)
                if (named(table->columns[i], name)) read[static_cast<size_t>(i)] = true;
    columns->clear();
    for (int32_t i = 0; i < visible; ++i)
        if (read[static_cast<size_t>(i)]) columns->push_back(i);
    if (found_now)
        for (int32_t k = 0; key && k < key[0]; ++k)
            key[k + 1] = static_cast<int32_t>(std::lower_bound(columns->begin(), columns->end(), key[k + 1]) -
                                              columns->begin());
    return 0;
}

row_finder row_finder_of(update_call& c) {
    if (c.dbms_type() & DBMS_NETEZZA) return row_finder::netezza_rowid;
    if (!own_changes_due(c)) return row_finder::cursor;
    const stmt_rec* read = c.state->read_stmt;
    if (read->flags & READ_ROW_BY_SQLITE_ROWID) return row_finder::sqlite_rowid;
    if (read->flags & READ_ROW_BY_CTID) return row_finder::postgres_ctid;
    // The key names a row by its values as the driver fetched them.
    if ((read->flags & READ_ROW_BY_KEY) && fetched_row_copy(read)) return row_finder::primary_key;
    if ((read->flags & READ_ROW_BY_VALUES) && fetched_row_copy(read)) return row_finder::every_value;
    if (!driver_has(c.info, driver_fact::set_position_update_unsafe) &&
        !driver_has(c.info, driver_fact::set_position_changes_limited) &&
        !driver_has(c.info, driver_fact::set_position_matches_every_value))
        return row_finder::cursor;
    return row_finder::none;
}

int32_t append_row_condition(update_call& c, stmt_rec* stmt, row_finder f, const sql_writer& w) {
    condition_block* b = condition_of(stmt);
    if (!b) b = make_condition(c, stmt, f);
    if (!b) return X_ENOMEM;
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    int32_t rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->where);
    if (f == row_finder::sqlite_rowid) {
        const char* name = sqlite_rowid_name(c.ctx);
        if (rc == 0) rc = name ? w.put(name, static_cast<int32_t>(std::strlen(name))) : DBU_UPDATERR;
        if (rc == 0) rc = w.put(kw->equals);
        if (rc == 0) rc = w.put("?", 1);
        return rc;
    }
    if (f == row_finder::postgres_ctid) {
        if (rc == 0) rc = w.put(k_ctid_condition_first, static_cast<int32_t>(sizeof k_ctid_condition_first - 1));
        if (rc == 0) rc = w.put(k_ctid_condition_second, static_cast<int32_t>(sizeof k_ctid_condition_second - 1));
        return rc;
    }
    const table_desc* table = c.ctx->table;
    for (int32_t k = 0; rc == 0 && k < b->count; ++k) {
        const condition_part& p = b->parts[k];
        const column_record* r = record_of_column(table->columns[p.column]);
        const test_pieces& pieces = k_test_pieces[p.test];
        if (k > 0) rc = w.put(kw->blank);
        if (rc == 0 && k > 0) rc = w.put(kw->and_);
        if (rc == 0) rc = w.put(pieces.before, static_cast<int32_t>(std::strlen(pieces.before)));
        if (rc == 0)
            rc = dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, NAME_COLUMN, w.sql,
                                  c.ctx->open_flags);
        if (rc == 0) rc = w.put(pieces.after, static_cast<int32_t>(std::strlen(pieces.after)));
    }
    // Of rows identical in every value, one.
    if (rc == 0 && f == row_finder::every_value)
        rc = w.put(k_one_row_only, static_cast<int32_t>(sizeof k_one_row_only - 1));
    return rc;
}

int32_t row_condition_count(const stmt_rec* stmt) {
    const condition_block* b = condition_of(stmt);
    return b ? b->count : 0;
}

int32_t bind_row_condition(update_call& c, stmt_rec* stmt, int32_t first) {
    condition_block* b = condition_of(stmt);
    if (!b) return X_ENOMEM;
    for (int32_t k = 0; k < b->count; ++k) {
        condition_part& p = b->parts[k];
        const int32_t rc = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, stmt->hstmt, first + k, 1,
                                                          p.c_type, p.sql_type, p.size, p.digits, slot_of(b, p),
                                                          p.capacity, &p.word, &c.diag);
        if (!odbc_ok(rc)) return c.failure(DBU_UPDATE_BIND);
    }
    return 0;
}

int32_t fill_row_condition(update_call& c, stmt_rec* stmt, const char* host_row) {
    condition_block* b = condition_of(stmt);
    if (!b) return X_ENOMEM;
    const table_desc* table = c.ctx->table;
    const stmt_rec* read = c.state->read_stmt;
    const char* fetched = fetched_row_copy(read);
    const read_columns cols(c.ctx);
    for (int32_t k = 0; k < b->count; ++k) {
        condition_part& p = b->parts[k];
        char* slot = slot_of(b, p);
        if (p.column < 0) {
            // The row id, read as text into the hidden trailing column.
            if (table->described_count <= table->visible_count) return refuse_row(c, "the row has no row id");
            const text_value id = text_of(table->columns[table->described_count - 1], host_row);
            int64_t from = 0, length = id.text ? text_trimmed_length(id.text, id.length) : 0;
            if (p.piece != 0) {
                const char* open = length > 0 ? static_cast<const char*>(std::memchr(id.text, '(', length)) : nullptr;
                const int64_t split = open ? open - id.text : 0;
                if (p.piece == 1) length = split;
                else from = split, length -= split;
            }
            if (p.c_type == C_SBIGINT) {
                if (length <= 0) return refuse_row(c, "the row has no row id");
                int64_t rowid = 0;
                const char* end = id.text + length;
                const auto read = std::from_chars(id.text, end, rowid);
                if (read.ec != std::errc() || read.ptr != end) return refuse_row(c, "the row has no row id");
                std::memcpy(slot, &rowid, sizeof rowid);
                p.word = sizeof rowid;
                continue;
            }
            if (length <= 0 || length >= p.capacity) return refuse_row(c, "the row has no row id");
            std::memcpy(slot, id.text + from, static_cast<size_t>(length));
            slot[length] = 0;
            p.word = length;
            continue;
        }
        // A key value, exactly as the driver fetched it.
        const read_column col = cols.at(p.column);
        const int64_t place = fetched_place(col, read);
        int64_t word = INDICATOR_NULL;
        if (fetched) std::memcpy(&word, fetched + read->indicator_offset + 8 * static_cast<int64_t>(p.column), sizeof word);
        const bool text = p.c_type == C_CHAR || p.c_type == C_WCHAR || p.c_type == C_BINARY;
        const int64_t room = p.c_type == C_BINARY ? p.capacity - 1 : p.capacity - (p.c_type == C_WCHAR ? 2 : 1);
        if (!fetched || place < 0 || place + p.capacity > read->row_stride ||
            (word != INDICATOR_NULL && (word < 0 || (text && word > room))))
            return refuse_row(c, std::string(p.test == TEST_KEY_EQUAL ? "the key value" : "the value") + " of column " +
                                     column_name(*col.column) + " was cut when it was read, so the row cannot be named by " +
                                     (p.test == TEST_KEY_EQUAL ? "its key" : "its values"));
        std::memcpy(slot, fetched + place, static_cast<size_t>(p.capacity));
        p.word = word;
    }
    return 0;
}
