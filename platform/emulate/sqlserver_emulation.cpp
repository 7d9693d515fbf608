// The SQL Server emulation (sqlserver_emulation.h).
#include "platform/emulate/sqlserver_emulation.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "host/host_objects.h"
#include "host/option_records.h"
#include "platform/emulate/sql_words.h"

namespace emulate {
namespace {

// The engine edition value for which server_edition adds the Azure bit.
constexpr int32_t EDITION_AZURE_SYNAPSE = 6;
constexpr uint32_t DBMS_TYPE_AZURE = 0x100000;  // the type word's Azure Synapse bit
constexpr int32_t DEFAULT_SCHEMA_ENTRY = 28;    // the LIBNAME entry of the default schema
constexpr int32_t SCHEMA_BUFFER = 128;

// The bound emulation's engine edition (the slot has no room for a closure).
int32_t g_edition = 3;

constexpr int16_t SS_TIME2 = -154;

// Optional texts stay unset when null, and fixed_prec_scale is always 0.
type_row row(const char* name, int16_t data_type, std::optional<int32_t> size, const char* params = nullptr,
             std::optional<int16_t> scale = std::nullopt, const char* prefix = nullptr, const char* suffix = nullptr) {
    type_row r;
    r.type_name = name;
    r.data_type = data_type;
    r.column_size = size;
    if (params) r.create_params = params;
    if (prefix) r.literal_prefix = prefix;
    if (suffix) r.literal_suffix = suffix;
    r.max_scale = scale;
    r.fixed_prec_scale = 0;
    return r;
}

// The list a SQL Server 2019 driver gives, in its order (by data type).
std::vector<type_row> sqlserver_types() {
    return {
        row("uniqueidentifier", SQL_GUID, 36, nullptr, std::nullopt, "'", "'"),
        row("bit", SQL_BIT, 1),
        row("tinyint", SQL_TINYINT, 3, nullptr, 0),
        row("bigint", SQL_BIGINT, 19, nullptr, 0),
        row("varbinary", SQL_VARBINARY, 8000, "max length", std::nullopt, "0x"),
        row("binary", SQL_BINARY, 8000, "length", std::nullopt, "0x"),
        row("char", SQL_CHAR, 8000, "length", std::nullopt, "'", "'"),
        row("numeric", SQL_NUMERIC, 38, "precision,scale", 38),
        row("decimal", SQL_DECIMAL, 38, "precision,scale", 38),
        row("int", SQL_INTEGER, 10, nullptr, 0),
        row("smallint", SQL_SMALLINT, 5, nullptr, 0),
        row("float", SQL_FLOAT, 53),
        row("real", SQL_REAL, 24),
        row("varchar", SQL_VARCHAR, 8000, "max length", std::nullopt, "'", "'"),
        row("date", SQL_TYPE_DATE, 10, nullptr, std::nullopt, "'", "'"),
        row("time", SS_TIME2, 16, "scale", 7, "'", "'"),
        row("datetime2", SQL_TYPE_TIMESTAMP, 27, "scale", 7, "'", "'"),
        row("datetime", SQL_TYPE_TIMESTAMP, 23, nullptr, 3, "'", "'"),
        row("nchar", SQL_WCHAR, 4000, "length", std::nullopt, "N'", "'"),
        row("nvarchar", SQL_WVARCHAR, 4000, "max length", std::nullopt, "N'", "'"),
    };
}

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Fills LIBNAME entry 28 as the call layer's own query does, from the real
// connection's current schema: the schema its unqualified names go to.
int32_t store_schema(optentry& entry, host_pool* pool, const char* name, int32_t n) {
    if (!entry.value) {
        auto* value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), 0x80000000u));
        if (!value) return -1;
        std::memset(value, 0, sizeof *value);
        entry.value = value;
    }
    auto* text = static_cast<char*>(pool_alloc(pool, n + 1, 0));
    if (!text) return -1;
    std::memcpy(text, name, static_cast<size_t>(n));
    text[n] = 0;
    entry.present = 1;
    entry.default_mark = 1;
    counted_text& slot = entry.value->value;
    slot.length = n;
    slot.capacity = n + 1;
    slot.owner = pool;
    slot.text = text;
    return 0;
}

// Runs current_schema() on the caller's statement, closing and unbinding it both before and after.
// A NULL or empty result leaves entry 28 untouched. Returns the store's failure if there is one,
// else the last ODBC return code.
int32_t default_schema(void* hstmt, optpair* libname_opts, host_pool* pool) {
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLFreeStmt(hstmt, SQL_UNBIND);
    char query[] = "SELECT current_schema()";
    SQLRETURN rc = SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(query), SQL_NTS);
    char name[SCHEMA_BUFFER] = {};
    SQLLEN indicator = 0;
    int32_t status = 0;
    if (ok(rc)) rc = SQLBindCol(hstmt, 1, SQL_C_CHAR, name, sizeof name, &indicator);
    if (ok(rc)) rc = SQLFetch(hstmt);
    if (ok(rc) && indicator > 0) {
        // The indicator gives the full length, but the buffer holds at most 127 characters plus
        // the NUL, so an indicator of 200 stores 127 bytes.
        const auto n = static_cast<int32_t>(indicator < SCHEMA_BUFFER ? indicator : SCHEMA_BUFFER - 1);
        status = store_schema(libname_opts->driver_table[DEFAULT_SCHEMA_ENTRY], pool, name, n);
    }
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLFreeStmt(hstmt, SQL_UNBIND);
    return status != 0 ? status : rc;
}

// Other editions leave dbms_type as it was passed in.
int32_t server_edition(void*, uint32_t* dbms_type) {
    if (g_edition == EDITION_AZURE_SYNAPSE && dbms_type) *dbms_type |= DBMS_TYPE_AZURE;
    return 0;
}

// ---- statement words -------------------------------------------------------

struct word_change {
    const char* sqlserver;
    const char* postgresql;
    bool drop_length;    // the "(n)" or "(max)" after it goes
    bool cap_precision;  // a precision above 6 becomes 6
};
// Each entry is matched as a whole word without case, so datetime never matches inside datetime2.
constexpr word_change k_words[] = {
    {"datetime2", "timestamp", false, true}, {"datetime", "timestamp", false, true},
    {"time", "time", false, true},           {"nvarchar", "varchar", false, false},
    {"nchar", "char", false, false},         {"tinyint", "smallint", false, false},
    {"bit", "smallint", false, false},       {"varbinary", "bytea", true, false},
    {"binary", "bytea", true, false},        {"uniqueidentifier", "uuid", false, false},
    {"varchar", "varchar", false, false},
};

// A "( ... )" after optional blanks at i: its end, and its inside.
bool parenthesised(std::string_view s, size_t i, size_t* end, std::string_view* inside) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '(') return false;
    // The inside runs to the first ')' after the opening one.
    const size_t close = s.find(')', i);
    if (close == std::string_view::npos) return false;
    *inside = s.substr(i + 1, close - i - 1);
    *end = close + 1;
    return true;
}

// The names of one SP_RENAME argument from i up to its comma or the end:
// a quoted argument is one text whose dots part the names (as SQL Server
// reads it), each name then quoted for PostgreSQL; a plain one keeps its
// words unquoted, so PostgreSQL folds them as it folds the CREATE's.
std::optional<std::string> rename_argument(std::string_view s, size_t* i) {
    while (*i < s.size() && s[*i] == ' ') ++*i;
    if (*i >= s.size()) return std::nullopt;
    std::string out;
    if (s[*i] == '"') {
        std::string text;
        size_t j = *i + 1;
        for (;; ++j) {
            if (j >= s.size()) return std::nullopt;
            if (s[j] == '"') {
                if (j + 1 < s.size() && s[j + 1] == '"') {
                    text += '"';
                    ++j;
                    continue;
                }
                break;
            }
            text += s[j];
        }
        *i = j + 1;
        std::string part;
        const auto put_part = [&] {
            out += out.empty() ? "\"" : ".\"";
            for (char c : part) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            out += '"';
            part.clear();
        };
        // A quoted argument "dbo.Old" becomes "dbo"."Old", and a quote inside a part is doubled
        // again.
        for (char c : text) {
            if (c == '.') put_part();
            else part += c;
        }
        put_part();
    } else {
        while (*i < s.size() && (word_char(s[*i]) || s[*i] == '.')) out += s[(*i)++];
        if (out.empty()) return std::nullopt;
    }
    while (*i < s.size() && s[*i] == ' ') ++*i;
    return out;
}

// "SP_RENAME old, new" as ALTER TABLE old RENAME TO new, or nullopt when
// the statement is no such call.
std::optional<std::string> rename_call(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && sql[i] == ' ') ++i;
    size_t j = i;
    while (j < sql.size() && word_char(sql[j])) ++j;
    // The first word must be sp_rename in any case, followed by two arguments split by one comma
    // and nothing after the second.
    if (!same_word(sql.substr(i, j - i), "sp_rename")) return std::nullopt;
    const std::optional<std::string> from = rename_argument(sql, &j);
    if (!from || j >= sql.size() || sql[j] != ',') return std::nullopt;
    ++j;
    const std::optional<std::string> to = rename_argument(sql, &j);
    // A dotted new name is not rewritten, since RENAME TO takes a bare table name.
    if (!to || j != sql.size() || to->find('.') != std::string::npos) return std::nullopt;
    return "ALTER TABLE " + *from + " RENAME TO " + *to;
}

// The words and names from i on: each word or quoted name with its end.
struct word_at {
    size_t begin = 0, end = 0;
};
// Skips whitespace, then takes a quoted name through its closing quote, or a run of word
// characters. Returns nullopt at the end of the text or on any other character.
std::optional<word_at> next_word(std::string_view s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '"') {
        const size_t j = skip_quoted(s, i);
        return word_at{i, j};
    }
    size_t j = i;
    while (j < s.size() && word_char(s[j])) ++j;
    if (j == i) return std::nullopt;
    return word_at{i, j};
}

// A closing "FOR UPDATE OF col, ..." names columns, as SQL Server reads it;
// PostgreSQL's names tables there, so the list goes and the rows are locked
// as a whole: where it starts, or npos when the statement has none.
size_t for_update_of_columns(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size()) {
        if (const size_t j = skip_quoted(sql, i); j != i) {
            i = j;
            continue;
        }
        if (!word_char(sql[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < sql.size() && word_char(sql[j])) ++j;
        // Only a whole word FOR outside quotes and comments starts a match.
        if (!same_word(sql.substr(i, j - i), "for") || (i > 0 && word_char(sql[i - 1]))) {
            i = j;
            continue;
        }
        const std::optional<word_at> update = next_word(sql, j);
        const std::optional<word_at> of = update ? next_word(sql, update->end) : std::nullopt;
        if (!of || !same_word(sql.substr(update->begin, update->end - update->begin), "update") ||
            !same_word(sql.substr(of->begin, of->end - of->begin), "of")) {
            i = j;
            continue;
        }
        // Only names and commas up to the end.
        size_t k = of->end;
        bool names = false;
        for (;;) {
            const std::optional<word_at> name = next_word(sql, k);
            if (!name) break;
            names = true;
            k = name->end;
            while (k < sql.size() && sql[k] == ' ') ++k;
            if (k < sql.size() && sql[k] == ',') ++k;
            else break;
        }
        while (k < sql.size() && (sql[k] == ' ' || sql[k] == ';')) ++k;
        // Accepted only when the list runs to the statement's end, apart from trailing blanks and
        // semicolons. For SELECT a FROM t FOR UPDATE OF a, b; the result is the position of FOR.
        if (names && k == sql.size()) return i;
        i = j;
    }
    return std::string_view::npos;
}

}  // namespace

// Returns nullopt when nothing changed. A rename call is handled whole, before any word rewriting.
std::optional<std::string> sqlserver_to_postgresql(std::string_view sql) {
    if (std::optional<std::string> renamed = rename_call(sql)) return renamed;
    if (const size_t lock = for_update_of_columns(sql); lock != std::string_view::npos) {
        std::string head(sql.substr(0, lock));
        // The head still ends with the blank before FOR, so the result reads "... FOR UPDATE", and
        // the column list and any semicolon are gone.
        std::optional<std::string> changed = sqlserver_to_postgresql(head);
        return (changed ? *changed : head) + "FOR UPDATE";
    }
    std::string out;
    out.reserve(sql.size());
    bool changed = false;
    size_t i = 0;
    while (i < sql.size()) {
        // Quoted pieces and comments are copied untouched.
        if (size_t j = skip_quoted(sql, i); j != i) {
            out.append(sql.substr(i, j - i));
            i = j;
            continue;
        }
        if (!word_char(sql[i]) || std::isdigit(static_cast<unsigned char>(sql[i]))) {
            // Digits run with the word they start, so "1e5" or "x2" stay whole.
            size_t j = i + 1;
            if (word_char(sql[i]))
                while (j < sql.size() && word_char(sql[j])) ++j;
            out.append(sql.substr(i, j - i));
            i = j;
            continue;
        }
        size_t j = i;
        while (j < sql.size() && word_char(sql[j])) ++j;
        const std::string_view word = sql.substr(i, j - i);
        // A table hint: PostgreSQL has none, and its locks are the server's own.
        if (same_word(word, "with")) {
            size_t end = 0;
            std::string_view inside;
            // Only WITH (TABLOCK) or WITH (NOLOCK), with that exact word inside, is removed; the
            // blank before WITH stays.
            if (parenthesised(sql, j, &end, &inside) && (same_word(inside, "tablock") || same_word(inside, "nolock"))) {
                i = end;
                changed = true;
                continue;
            }
        }
        // A cursor's name is kept as the driver gave it; PostgreSQL would fold it.
        if (same_word(word, "current")) {
            const std::optional<word_at> of = next_word(sql, j);
            const std::optional<word_at> name = of ? next_word(sql, of->end) : std::nullopt;
            // WHERE CURRENT OF c1 becomes WHERE CURRENT OF "c1", unless the name is already
            // quoted.
            if (name && same_word(sql.substr(of->begin, of->end - of->begin), "of") && sql[name->begin] != '"') {
                out.append(sql.substr(i, name->begin - i));
                out.append("\"").append(sql.substr(name->begin, name->end - name->begin)).append("\"");
                i = name->end;
                changed = true;
                continue;
            }
        }
        const word_change* change = nullptr;
        for (const word_change& w : k_words)
            if (same_word(word, w.sqlserver)) change = &w;
        if (!change) {
            out.append(word);
            i = j;
            continue;
        }
        out.append(change->postgresql);
        // A mapping to the same word, such as varchar to varchar, counts as no change on its own.
        changed = changed || !same_word(word, change->postgresql);
        i = j;
        size_t end = 0;
        std::string_view inside;
        if (!parenthesised(sql, i, &end, &inside)) continue;
        // varbinary(16) becomes bytea, and nvarchar(max) becomes varchar. Any other length is left
        // in place and copied on later passes of the loop.
        if (change->drop_length || same_word(inside, "max")) {
            i = end;
            changed = true;
        } else if (change->cap_precision && inside.size() == 1 && inside[0] >= '7' && inside[0] <= '9') {
            out.append("(6)");
            i = end;
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return out;
}

// Builds what the emulation reports: fixed info values, the supported functions, the type list and
// three hooks. Only the data source name and the two versions come from options.
answers sqlserver_answers(const sqlserver_options& options) {
    answers a;
    a.data_source_name = options.data_source_name;
    a.info = {
        {SQL_DBMS_NAME, text("Microsoft SQL Server")},
        {SQL_DBMS_VER, text(options.dbms_version)},
        {SQL_DRIVER_NAME, text("libsqlserverodbc.so")},
        {SQL_DRIVER_VER, text(options.driver_version)},
        {SQL_DRIVER_ODBC_VER, text("03.80")},
        {SQL_SERVER_NAME, text("EMULATED")},
        {SQL_IDENTIFIER_QUOTE_CHAR, text("\"")},
        {SQL_DATA_SOURCE_READ_ONLY, text("N")},
        // Multiple active result sets: no limit on statements per connection.
        {SQL_MAX_CONCURRENT_ACTIVITIES, u16(0)},
        {SQL_MAX_DRIVER_CONNECTIONS, u16(0)},
        {SQL_CURSOR_COMMIT_BEHAVIOR, u16(SQL_CB_CLOSE)},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, u16(SQL_CB_CLOSE)},
        {SQL_DEFAULT_TXN_ISOLATION, u32(SQL_TXN_READ_COMMITTED)},
        {SQL_TXN_CAPABLE, u16(SQL_TC_ALL)},
        {SQL_TXN_ISOLATION_OPTION, u32(SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ |
                                       SQL_TXN_SERIALIZABLE | 0x20 /* snapshot */)},
        {SQL_IDENTIFIER_CASE, u16(SQL_IC_MIXED)},
        {SQL_LOCK_TYPES, u32(0)},
        {SQL_MAX_COLUMNS_IN_TABLE, u16(1024)},
        {SQL_MAX_COLUMN_NAME_LEN, u16(128)},
        {SQL_MAX_TABLE_NAME_LEN, u16(128)},
        {SQL_SCHEMA_USAGE, u32(SQL_SU_DML_STATEMENTS | SQL_SU_PROCEDURE_INVOCATION | SQL_SU_TABLE_DEFINITION |
                               SQL_SU_INDEX_DEFINITION | SQL_SU_PRIVILEGE_DEFINITION)},
        {SQL_CATALOG_USAGE, u32(SQL_CU_DML_STATEMENTS | SQL_CU_PROCEDURE_INVOCATION | SQL_CU_TABLE_DEFINITION |
                                SQL_CU_INDEX_DEFINITION | SQL_CU_PRIVILEGE_DEFINITION)},
        {SQL_POSITIONED_STATEMENTS, u32(SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE | SQL_PS_SELECT_FOR_UPDATE)},
        {SQL_POS_OPERATIONS, u32(SQL_POS_POSITION | SQL_POS_REFRESH | SQL_POS_UPDATE | SQL_POS_DELETE | SQL_POS_ADD)},
        {SQL_NUMERIC_FUNCTIONS, u32(0x00FFFFFF)},
        {SQL_STRING_FUNCTIONS, u32(0x00FFFF7F)},
        {SQL_TIMEDATE_FUNCTIONS, u32(0x001FFFFF)},
        {SQL_CONVERT_TIMESTAMP, u32(0x0007F1FF)},
        {SQL_CONVERT_DECIMAL, u32(0x0007F1FF)},
        {SQL_CONVERT_DOUBLE, u32(0x0007F1FF)},
        {SQL_CONVERT_FLOAT, u32(0x0007F1FF)},
        {SQL_CONVERT_NUMERIC, u32(0x0007F1FF)},
        {SQL_CONVERT_REAL, u32(0x0007F1FF)},
    };
    // These six functions are marked supported.
    for (int32_t f : {SQL_API_SQLEXTENDEDFETCH, SQL_API_SQLSETPOS, SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS,
                      SQL_API_SQLSTATISTICS, SQL_API_SQLPREPARE})
        a.functions[f] = true;
    a.types = sqlserver_types();
    a.default_schema = &default_schema;
    a.server_edition = &server_edition;
    // The rewrite hook returns sqlserver_to_postgresql's result, where nullopt signals that
    // nothing changed.
    a.rewrite = [](std::string_view sql) { return sqlserver_to_postgresql(sql); };
    return a;
}

int32_t bind_sqlserver(const sqlserver_options& options) {
    // Set before bind, so the server_edition hook sees this edition from its first call; a later
    // bind replaces it.
    g_edition = options.engine_edition;
    return bind(sqlserver_answers(options));
}

int32_t bind_sqlserver_answers(answers a, int32_t engine_edition) {
    g_edition = engine_edition;
    return bind(std::move(a));
}

}  // namespace emulate
