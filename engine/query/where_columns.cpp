// Column references, column type classes, national character constants and
// numbers of a passed-down WHERE clause. Names go through the identifier
// writer alone, which doubles the quote character it writes; nothing here
// doubles a name on its own.
#include <cmath>
#include <cstring>
#include <string_view>

#include "records/driver_records.h"
#include "engine/core/literal_rule.h"
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/result_describe.h"
#include "engine/query/where_passdown.h"
#include "engine/query/where_support.h"
#include "engine/query/where_value_marks.h"
#include "engine/text/text_padded.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Passed as the flags argument of the request's allocator when note_column creates the column
// note.
constexpr uint32_t NOTE_FLAGS = 2;
// Only the first 32 bytes of a DBMS column name take part in dulitcol's second search. A longer
// DBMS name therefore matches only a wanted name equal to its first 32 characters, after trailing
// blanks are dropped.
constexpr int32_t DBMS_NAME_COMPARED = 32;

// A null connection, or one without its dbconstr record, gives null. Callers then treat the data
// source type as 0, which matches no DBMS flag.
const dbms_info* info_of(const conn_block* conn) {
    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    return record ? record->dbms_info : nullptr;
}

// False when the engine's private slot is empty, so a missing engine block counts as no reduced
// scale.
bool reduce_scale(const dbms_vector* vector) {
    const auto* e = static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    return e && e->db2_ts_reduce_scale != 0;
}

// The column the next constant is compared with, noted on the request.
int32_t note_column(passdown_request* request, int32_t column) {
    // The note is allocated once per request and then reused; later calls only overwrite its
    // column. Fails with X_ENOMEM when the request has no allocator or the allocator returns null.
    if (!request->column_note) {
        if (!request->allocate) return X_ENOMEM;
        request->column_note =
            static_cast<passdown_column_note*>(request->allocate(request, sizeof(passdown_column_note), NOTE_FLAGS));
        if (!request->column_note) return X_ENOMEM;
    }
    request->column_note->column = column;
    return 0;
}

// Quoting and case follow the connection's LIBNAME options, the data-set options and the open
// flags, all through dbms_name_append.
int32_t put_column_name(stmt_ctx* ctx, const column_record* record, sql_buffer* sql) {
    return dbms_name_append(ctx->conn, &ctx->conn->libname_opts, &ctx->dataset_opts, record->name.text,
                            record->name.length, NAME_COLUMN, sql, ctx->open_flags);
}

// A host vector with no locale counts as a UTF-8 session.
bool utf8_session() {
    const host_vector* hv = module_host();
    return !hv->locale || hv->locale->session_encoding == ENC_UTF8;
}

// A column described as type 91 is a date whatever its declared type. Otherwise a nonzero declared
// type takes precedence over the fetched SQL type. The national types -9 and -10 rank as wide only
// in a UTF-8 session and as plain character otherwise. Type -8 is fixed wide in a UTF-8 session
// and "other" outside one.
uint32_t class_of(const column_record* r) {
    if (r->desc.sql_type == 91) return PDCLASS_DATE;
    const int16_t type = r->declared_sql_type ? r->declared_sql_type : r->sql_type;
    switch (type) {
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: case -5: case -6: case -7:
            return PDCLASS_NUMERIC;
        case 12: case -1:
            return PDCLASS_CHARACTER;
        case -9: case -10:
            return utf8_session() ? PDCLASS_WIDE : PDCLASS_CHARACTER;
        case -8:
            return utf8_session() ? PDCLASS_FIXED_WIDE : PDCLASS_OTHER;
        case 92: case -154:
            return PDCLASS_TIME;
        case 93:
            return PDCLASS_TIMESTAMP;
        case -2: case -3: case -4:
            return PDCLASS_BINARY;
        default:
            return PDCLASS_OTHER;
    }
}

// DRAVELLO's name of column i of the open.
std::string_view dravello_name(const stmt_ctx* ctx, const table_desc* table, int32_t i) {
    // A negative name length counts as 0. When the context carries both a packed name area and its
    // offsets, the name is read from there. Otherwise it comes from the column's own name, and a
    // null name gives an empty view.
    const table_column& c = table->columns[i];
    const int32_t length = c.name_length > 0 ? c.name_length : 0;
    if (ctx->column_names && ctx->column_name_offsets)
        return {ctx->column_names + ctx->column_name_offsets[i], static_cast<size_t>(length)};
    return {c.name ? c.name : "", c.name ? static_cast<size_t>(length) : 0};
}

// Equal ignoring case, the shorter side padded with blanks.
bool same_name(std::string_view a, std::string_view b) {
    // Only trailing blanks are dropped, and an all-blank name becomes empty. So "AB  " and "ab"
    // compare equal, while " AB" and "AB" do not.
    const auto trimmed = [](std::string_view s) {
        const size_t last = s.find_last_not_of(' ');
        return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
    };
    a = trimmed(a);
    b = trimmed(b);
    // text_equal_nocase answers 1 for equal texts; any other result counts as different.
    return text_equal_nocase(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())) == 1;
}

}  // namespace

// Appends a blank and then the column's quoted name to the WHERE text. On SQL Server and DB2
// without reduced scale, the column is noted first, before its number is checked. That way a
// following datetime constant (duwhrdttm) can size its literal from this column.
int32_t duwhrcol(passdown_node* node, void*, passdown_request* request) {
    if (!node || !request || !request->ctx || !request->sql || !request->vector) return HOST_EBADARG;
    stmt_ctx* ctx = request->ctx;
    const dbms_info* info = info_of(ctx->conn);
    const uint32_t type = info ? info->dbms_type : 0;
    if ((type & (DBMS_SQLSERVER | DBMS_DB2)) && !reduce_scale(request->vector)) {
        const int32_t rc = note_column(request, node->column);
        if (rc != 0) return rc;
    }
    const table_desc* table = where_table_of(ctx);
    // node->column is 1-based. Zero, a negative number or one past visible_count yields
    // WHR_NO_COLUMN.
    if (!table || node->column < 1 || node->column > table->visible_count) return WHR_NO_COLUMN;
    table_column& column = table->columns[node->column - 1];
    const auto* record = static_cast<const column_record*>(column.column_record);
    if (!record) return WHR_NO_COLUMN;
    // A name the data source would resolve to another (PostgreSQL finds a
    // bare Mixed as mixed): the condition stays with the host.
    const std::string_view name(record->name.text ? record->name.text : "",
                                record->name.text && record->name.length > 0 ? static_cast<size_t>(record->name.length) : 0);
    // The name is compared with the name the data source would resolve it to. Any difference keeps
    // the whole condition with the host, for example when a bare Mixed would be found as mixed.
    if (dbms_name_resolved(ctx->conn, &ctx->conn->libname_opts, &ctx->dataset_opts, record->name.text,
                           record->name.length, NAME_COLUMN) != name)
        return WHR_DECLINED;
    const eng_keyword& blank = eng_keywords(request->vector)->blank;
    int32_t rc = request->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(blank.text, blank.length, request->sql);
    if (rc != 0) return rc;
    // The column is marked as referenced by the passed-down clause before its name is written.
    column.usage |= COLUSE_PASSDOWN;
    return put_column_name(ctx, record, request->sql);
}

// Sets the node's class word and returns it as the result. When the column number is out of range,
// the lookup operation finds no record (or is absent), or the column does not compare as the host
// does, the node gets PDCLASS_NONE and the result is 0.
int32_t duwhrctype(passdown_node* node, passdown_request* request, void* third) {
    if (!node || !request || !request->ctx || !request->vector) return HOST_EBADARG;
    const table_desc* table = where_table_of(request->ctx);
    if (!table || node->column < 1 || node->column > table->visible_count) {
        node->class_word = PDCLASS_NONE;
        return 0;
    }
    table_column* entry = nullptr;
    const auto lookup = request->vector->op<eng_expr_column_fn>(SLOT_ENG_EXPR_COLUMN);
    if (lookup) lookup(node, request, third, &entry);
    const auto* record = entry ? static_cast<const column_record*>(entry->column_record) : nullptr;
    if (!record) {
        node->class_word = PDCLASS_NONE;
        return 0;
    }
    const dbms_info* info = info_of(request->ctx->conn);
    if (!where_compares_as_host(record, info)) {
        node->class_word = PDCLASS_NONE;
        return 0;
    }
    // On DB2 the note is created, holding column 0, even under reduced scale, but the node's
    // column is recorded only without reduced scale. Under reduced scale, duwhrdttm therefore
    // finds column 0 and sizes its literal with column size 0.
    if (info && (info->dbms_type & DBMS_DB2)) {
        if (!request->column_note) {
            const int32_t rc = note_column(request, 0);
            if (rc != 0) return rc;
        }
        if (!reduce_scale(request->vector)) request->column_note->column = node->column;
    }
    // The type class is combined with the column's value marks. A column described as not nullable
    // also gets PDCLASS_NO_NULLS.
    uint32_t word = class_of(record) | where_value_marks(record, info);
    if (record->desc.nullable == 0) word |= PDCLASS_NO_NULLS;
    node->class_word = word;
    return static_cast<int32_t>(word);
}

// Handles only constants marked national. It writes the first national type's literal prefix, then
// the text with every ending or escaping character doubled, then the closing quote keyword.
int32_t duwhrnstr(passdown_node* node, passdown_request* request) {
    if (!node || !request || !request->ctx || !request->vector) return HOST_EBADARG;
    if (!(node->class_word & PDCONST_NATIONAL)) return WHR_NOT_APPLICABLE;
    const dbms_info* info = info_of(request->ctx->conn);
    if (!info) return WHR_NOT_APPLICABLE;
    const dbms_type_entry* entry = nullptr;
    // The first of types -8, -9 and -10 whose type row has a name supplies the prefix. A data
    // source with none of them, or with an empty prefix, leaves the constant to other handling.
    for (int type : {-8, -9, -10}) {
        const dbms_type_entry& e = info->type_table[dbms_type_index(type)];
        if (e.type_name[0] != 0) {
            entry = &e;
            break;
        }
    }
    if (!entry || entry->literal_prefix[0] == 0) return WHR_NOT_APPLICABLE;

    const auto put = request->vector->op<eng_expr_put_fn>(SLOT_ENG_EXPR_PUT);
    if (!put) return WHR_NOT_APPLICABLE;
    const eng_keyword& quote = eng_keywords(request->vector)->quote;
    int32_t rc = put(request, entry->literal_prefix,
                     static_cast<int32_t>(strnlen(entry->literal_prefix, sizeof entry->literal_prefix)), 1);
    // Only a result of 1 from put stops the constant early; any other result goes on writing.
    if (rc == 1) return rc;

    std::string_view text(node->text ? node->text : "", node->text && node->length > 0 ? static_cast<size_t>(node->length) : 0);
    // Varying constants lose their trailing blanks. An empty or all-blank text is left as it is,
    // because find_last_not_of finds nothing.
    if (node->class_word & PDCONST_VARYING) {
        const size_t last = text.find_last_not_of(' ');
        if (last != std::string_view::npos) text = text.substr(0, last + 1);
    }
    // A literal holds its text whole only when every character that ends or
    // escapes it is doubled.
    const literal_rule rule = literal_rule_of(request->ctx->conn);
    size_t from = 0;
    // The text is written in runs, each ending with a character the rule doubles. Each run is
    // followed by that character's double: the quote keyword for an apostrophe, a backslash for
    // any other. For O'Hara this writes "O'", the quote keyword, then "Hara".
    for (size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if (!rule.doubled(ch)) continue;
        rc = put(request, text.data() + from, static_cast<int32_t>(at + 1 - from), 0);
        if (rc == 1) return rc;
        rc = ch == '\'' ? put(request, quote.text, quote.length, 0) : put(request, "\\", 1, 0);
        if (rc == 1) return rc;
        from = at + 1;
    }
    if (from < text.size()) {
        rc = put(request, text.data() + from, static_cast<int32_t>(text.size() - from), 0);
        if (rc == 1) return rc;
    }
    return put(request, quote.text, quote.length, 0);
}

// Only Teradata connections take this form. The value is formatted into 18 blank-prefilled bytes,
// and out18 is written only when formatting succeeds; otherwise the result is WHR_DECLINED and
// out18 is left untouched.
int32_t duwhrnum(dravello_caller* caller, double value, char* out18) {
    if (!caller || !caller->conn || !out18) return HOST_EBADARG;
    const dbms_info* info = info_of(caller->conn);
    if (!info || !(info->dbms_type & DBMS_TERADATA)) return WHR_NOT_APPLICABLE;
    const host_vector* hv = module_host();
    char text[18];
    std::memset(text, ' ', sizeof text);
    const int32_t rc = host_call<svc::format_value>(hv, 18, 16, &value, text, 18, hv->task, 2);
    if (rc != 0) return WHR_DECLINED;
    std::memcpy(out18, text, sizeof text);
    return 0;
}

// Resets the literal buffer and searches the visible columns by name. The first pass uses the
// host's names; only if that finds nothing does a second pass use the DBMS names, cut to 32 bytes.
// Both passes ignore case and trailing blanks. The found column's quoted name is written into out.
int32_t dulitcol(dravello_caller* caller, const char* name, int32_t length, literal_buffer* out) {
    if (!caller || !caller->request || !caller->request->ctx || !out || !name || length < 0) return HOST_EBADARG;
    stmt_ctx* ctx = caller->request->ctx;
    // Falls back to the connection's vector when the request carries none.
    dbms_vector* vector = caller->request->vector ? caller->request->vector : ctx->conn->vector;
    sql_buffer sql{out->text, 0, LITERAL_BUFFER_BYTES, nullptr};
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&sql);
    // The length is set right after the reset, so every early return leaves out describing the
    // reset buffer.
    out->length = sql.length;
    if (rc != 0) return rc;
    table_desc* table = const_cast<table_desc*>(where_table_of(ctx));
    if (!table || table->visible_count <= 0 || !table->columns) return WHR_NO_COLUMN;

    const std::string_view wanted(name, static_cast<size_t>(length));
    int32_t found = -1;
    // Each loop stops at the first match, so with duplicate names the lowest column wins.
    for (int32_t i = 0; i < table->visible_count && found < 0; ++i)
        if (same_name(dravello_name(ctx, table, i), wanted)) found = i;
    for (int32_t i = 0; i < table->visible_count && found < 0; ++i) {
        counted_text dbms{};
        // A column whose DBMS name cannot be read ends the search with WHR_NO_COLUMN, even if a
        // later column would match.
        if (ducolname(table, i + 1, &dbms) != 0) return WHR_NO_COLUMN;
        const int32_t n = dbms.length < DBMS_NAME_COMPARED ? dbms.length : DBMS_NAME_COMPARED;
        if (dbms.text && n >= 0 && same_name({dbms.text, static_cast<size_t>(n)}, wanted)) found = i;
    }
    if (found < 0) return WHR_NO_COLUMN;
    const auto* record = static_cast<const column_record*>(table->columns[found].column_record);
    if (!record) return WHR_NO_COLUMN;
    rc = put_column_name(ctx, record, &sql);
    // The length is recorded whatever put_column_name returned.
    out->length = sql.length;
    return rc;
}
