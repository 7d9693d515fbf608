// One identifier into SQL text. A regular identifier that is no keyword is
// written bare, as the data source's users know it; any other name is
// quoted with every copy of the quote text inside it doubled, so no name can
// close its own quotes, and a name that needs quotes the data source does
// not have is refused.
#include "engine/query/dbms_name_append.h"

#include <cstring>
#include <string>
#include <string_view>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/name_rule.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

constexpr char WITH_NOLOCK[] = " WITH (NOLOCK) ";
constexpr char WITH_TABLOCK[] = " WITH (TABLOCK) ";
constexpr uint32_t NO_HINT_PARTS = NAME_SCHEMA_PART | NAME_CATALOG_PART;
constexpr size_t KEYWORD_ROOM = 64;
constexpr int16_t SQL_IC_UPPER_CASE = 1;  // SQL_IDENTIFIER_CASE answers
constexpr int16_t SQL_IC_LOWER_CASE = 2;

struct writer {
    sql_buffer* sql;
    eng_sqlbuf_append_fn append;
    int32_t put(const char* text, int32_t length) const { return append(text, length, sql); }
    int32_t put(std::string_view text) const { return put(text.data(), static_cast<int32_t>(text.size())); }
};

// The quote text: the library's QUOTE_CHAR when it has a value (even an
// empty one), else the driver's identifier quote string.
std::string_view quote_text(const optpair* libname, const dbms_info* info) {
    const char* text = nullptr;
    int32_t length = 0;
    if (option_text(option_pick(nullptr, NO_ENTRY, libname, LIB_QUOTE_CHAR), &text, &length))
        return {text, static_cast<size_t>(length > 0 ? length : 0)};
    if (!info) return {};
    return {info->identifier_quote_char, strnlen(info->identifier_quote_char, sizeof info->identifier_quote_char)};
}

// A quote text of blanks is the driver's way of saying it has none: it is
// written around the name but nothing inside the name is doubled for it.
bool real_quote(std::string_view quote) { return quote.find_first_not_of(' ') != std::string_view::npos; }

// The name with each copy of the quote doubled.
int32_t put_doubled(const writer& w, std::string_view name, std::string_view quote) {
    int32_t rc = 0;
    size_t from = 0;
    for (size_t at = name.find(quote); rc == 0 && at != std::string_view::npos; at = name.find(quote, from)) {
        const size_t end = at + quote.size();
        rc = w.put(name.substr(from, end - from));
        if (rc == 0) rc = w.put(quote);
        from = end;
    }
    if (rc == 0) rc = w.put(name.substr(from));
    return rc;
}

bool begins_with_dml(const sql_buffer* sql) {
    static const char* const heads[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
    if (!sql->text || sql->length < 6) return false;
    for (const char* head : heads)
        if (text_equal_nocase(sql->text, 6, head, 6) == 1) return true;
    return false;
}

// The lock hints and lock statuses that follow a name.
int32_t lock_hints(const writer& w, const optpair* libname, const optpair* dataset, uint32_t mode, uint32_t dbms_type,
                   uint32_t open_flags) {
    const bool sqlserver = (dbms_type & DBMS_SQLSERVER) != 0;
    const bool hinted_table = (mode & NAME_TABLE) && !(mode & NO_HINT_PARTS);
    const bool input = (open_flags & OPEN_INPUT) != 0;
    int32_t rc = 0;

    const optentry* read_lock = dravello_pick(dataset, DVD_READ_LOCK, libname, DVL_READ_LOCK);
    if (dravello_is(read_lock, "NOLOCK")) {
        if (!sqlserver)
            rc = DBU_NOLOCK_REFUSED;
        else if (input && hinted_table)
            rc = w.put(WITH_NOLOCK);
    } else if (dravello_is(read_lock, "TABLE")) {
        if (input && hinted_table && sqlserver) rc = w.put(WITH_TABLOCK);
    }

    const optentry* update_lock = dravello_pick(dataset, DVD_UPDATE_LOCK, libname, DVL_UPDATE_LOCK);
    if (!dravello_is(update_lock, "TABLE")) return rc;
    if (sqlserver) {
        if (hinted_table && (open_flags & OPEN_OUTPUT_OR_UPDATE) && begins_with_dml(w.sql)) return w.put(WITH_TABLOCK);
        return rc;
    }
    if (dbms_type & DBMS_EXCEL) return rc;
    host_call<svc::set_msg_params>(module_host(), 1, "TABLE", 5);
    return DBU_LOCK_REFUSED;
}

// How a name stands in SQL text: the one decision of this file.
struct name_form {
    std::string_view quote;
    bool kept = false;      // quoted because names are kept as given
    bool can_quote = false;
    bool regular = false;   // a regular identifier
    bool keyword = false;   // a regular identifier that is a keyword
    bool quoted = false;
};

name_form form_of(const optpair* libname, const optpair* dataset, const dbms_info* info, std::string_view ident,
                  uint32_t mode) {
    name_form f;
    f.kept = (mode & NAME_QUOTE) != 0;
    if (!f.kept && (mode & NAME_TABLE)) f.kept = dravello_is(dravello_entry_at(libname, DVL_KEEP_TABLE_NAMES), "YES");
    if (!f.kept && (mode & NAME_COLUMN)) f.kept = dravello_is(dravello_entry_at(dataset, DVD_KEEP_COLUMN_NAMES), "YES");
    f.quote = quote_text(libname, info);
    f.can_quote = real_quote(f.quote);
    // Only a regular identifier may stand bare: any other name is quoted, so
    // that no character of it can end the name and add SQL of its own.
    f.regular = ident.empty() || regular_identifier_shape(ident);
    f.keyword = f.regular && !ident.empty() && !(mode & NAME_OWN_WORD) && sql_keyword(ident, info);
    f.quoted = f.kept || !f.regular || (f.keyword && f.can_quote);
    return f;
}

// A name that stands bare, or is quoted only for being a keyword, names
// what the same name unquoted names: it is in the case the data source
// gives unquoted names.
bool folds(const name_form& f) { return !f.quoted || (!f.kept && f.keyword && f.can_quote); }

char folded_char(char c, const dbms_info* info) {
    const int16_t identifier_case = info ? info->identifier_case : 0;
    if (identifier_case == SQL_IC_UPPER_CASE && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (identifier_case == SQL_IC_LOWER_CASE && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return c;
}

const dbms_info* info_of(const conn_block* conn) {
    const auto* record = static_cast<const dbconstr*>(conn->pdbconstr);
    return record ? record->dbms_info : nullptr;
}

}  // namespace

std::string dbms_name_resolved(conn_block* conn, const optpair* libname, const optpair* dataset, const char* name,
                               int32_t length, uint32_t mode) {
    const dbms_info* info = info_of(conn);
    std::string text(name ? name : "", name && length > 0 ? static_cast<size_t>(length) : 0);
    if (folds(form_of(libname, dataset, info, text, mode)))
        for (char& c : text) c = folded_char(c, info);
    return text;
}

int32_t dbms_name_append(conn_block* conn, const optpair* libname, const optpair* dataset, const char* name,
                         int32_t length, uint32_t mode, sql_buffer* sql, uint32_t open_flags) {
    const dbms_info* info = info_of(conn);
    const uint32_t dbms_type = info ? info->dbms_type : 0;
    const writer w{sql, conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    const std::string_view ident(name ? name : "", name && length > 0 ? static_cast<size_t>(length) : 0);

    // A data source that cuts a longer name would act on the table the cut
    // name names: such a table or schema name is not sent. Catalog names
    // and the driver's own words are not checked.
    if ((mode & NAME_TABLE) && !(mode & (NAME_CATALOG_PART | NAME_OWN_WORD)) && info) {
        const int32_t limit = (mode & NAME_SCHEMA_PART) ? info->max_schema_name_len : info->max_table_name_len;
        if (limit > 0 && ident.size() > static_cast<size_t>(limit)) {
            const std::string bytes = std::to_string(limit);
            host_call<svc::set_msg_params>(module_host(), 2, ident.data(), static_cast<int32_t>(ident.size()),
                                           bytes.data(), static_cast<int32_t>(bytes.size()));
            return DBU_NAME_TOO_LONG;
        }
    }

    const name_form f = form_of(libname, dataset, info, ident, mode);
    const std::string_view quote = f.quote;
    const bool can_quote = f.can_quote, quoted = f.quoted;
    if (!f.regular && !can_quote) {
        host_call<svc::set_msg_params>(module_host(), 1, ident.data(), static_cast<int32_t>(ident.size()));
        return DBU_NAME_REFUSED;
    }

    // A keyword quoted only for being one is written in the case the data
    // source gives unquoted names, so it still names the table made bare.
    char folded[KEYWORD_ROOM];
    std::string_view text = ident;
    if (quoted && folds(f) && ident.size() <= sizeof folded) {
        for (size_t i = 0; i < ident.size(); ++i) folded[i] = folded_char(ident[i], info);
        text = std::string_view(folded, ident.size());
    }

    int32_t rc = 0;
    if (quoted) rc = w.put(quote);
    if (rc == 0 && (mode & NAME_TEMP_PREFIX) && (dbms_type & DBMS_SQLSERVER)) {
        auto* ctx = static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE));
        if (ctx && (dbms_type & DBMS_AZURE))
            (void)w.put(ctx->kw_local_temp_prefix.text, ctx->kw_local_temp_prefix.length);
        else if (ctx)
            (void)w.put(ctx->kw_global_temp_prefix.text, ctx->kw_global_temp_prefix.length);
    }
    if (rc == 0) rc = quoted && can_quote ? put_doubled(w, text, quote) : w.put(text);
    if (rc == 0 && quoted) rc = w.put(quote);
    if (rc != 0) return rc;

    if (conn->usage == 16) return 0;
    return lock_hints(w, libname, dataset, mode, dbms_type, open_flags);
}
