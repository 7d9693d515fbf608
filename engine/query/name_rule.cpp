// The bare-name test of the identifier writer and the keyword list it reads.
#include "engine/query/name_rule.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// ODBC's reserved words, sorted (ASCII order) for the binary search.
constexpr const char* k_odbc_reserved[] = {
    "ABSOLUTE", "ACTION", "ADA", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION",
    "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED",
    "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CLOSE", "COALESCE",
    "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",
    "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT",
    "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE",
    "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FORTRAN", "FOUND", "FROM",
    "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN",
    "INCLUDE", "INDEX", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER",
    "INTERSECT", "INTERVAL", "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL",
    "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MIN", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NEXT", "NO", "NONE", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "PASCAL", "POSITION", "PRECISION",
    "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES",
    "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT",
    "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL", "SQLCA", "SQLCODE", "SQLERROR",
    "SQLSTATE", "SQLWARNING", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP",
    "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE",
    "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR",
    "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE",
};

// The words a data source reads as keywords, where its driver's SQL_KEYWORDS
// answer leaves them out, beyond ODBC's list: PostgreSQL's reserved words
// and those that cannot name a column or a type (pg_get_keywords() of
// PostgreSQL 15, categories R, T and C; psqlODBC reports none), and SQLite's
// keywords (sqlite3_keyword_name() of SQLite 3.40; its driver reports 16),
// each table less ODBC's words. Sorted for the binary search.
constexpr const char* k_postgresql_words[] = {
    "ANALYSE", "ANALYZE", "ARRAY", "ASYMMETRIC", "BIGINT", "BINARY", "BOOLEAN", "CONCURRENTLY", "CURRENT_CATALOG",
    "CURRENT_ROLE", "CURRENT_SCHEMA", "DO", "FREEZE", "GREATEST", "GROUPING", "ILIKE", "INOUT", "ISNULL", "LATERAL",
    "LEAST", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NORMALIZE", "NOTNULL", "OFFSET", "OUT", "OVERLAY", "PLACING",
    "RETURNING", "ROW", "SETOF", "SIMILAR", "SYMMETRIC", "TABLESAMPLE", "TREAT", "VARIADIC", "VERBOSE", "WINDOW",
    "XMLATTRIBUTES", "XMLCONCAT", "XMLELEMENT", "XMLEXISTS", "XMLFOREST", "XMLNAMESPACES", "XMLPARSE", "XMLPI",
    "XMLROOT", "XMLSERIALIZE", "XMLTABLE",
};
// Several words here also sit in the PostgreSQL table (ANALYZE, DO, LIMIT, ROW); that does no
// harm, since words_of picks at most one table for a connection.
constexpr const char* k_sqlite_words[] = {
    "ABORT", "AFTER", "ALWAYS", "ANALYZE", "ATTACH", "AUTOINCREMENT", "BEFORE", "CONFLICT", "DATABASE", "DETACH",
    "DO", "EACH", "EXCLUDE", "EXCLUSIVE", "EXPLAIN", "FAIL", "FILTER", "FOLLOWING", "GENERATED", "GLOB", "GROUPS",
    "IF", "IGNORE", "INDEXED", "INSTEAD", "ISNULL", "LIMIT", "MATERIALIZED", "NOTHING", "NOTNULL", "NULLS",
    "OFFSET", "OTHERS", "OVER", "PARTITION", "PLAN", "PRAGMA", "PRECEDING", "QUERY", "RAISE", "RANGE", "RECURSIVE",
    "REGEXP", "REINDEX", "RELEASE", "RENAME", "REPLACE", "RETURNING", "ROW", "SAVEPOINT", "TEMP", "TIES", "TRIGGER",
    "UNBOUNDED", "VACUUM", "VIRTUAL", "WINDOW", "WITHOUT",
};
// MariaDB keeps no list of its reserved words: these are the words of its
// information_schema.KEYWORDS that MariaDB 10.11 refused bare as a table and
// column name, less ODBC's and those its connector reports.
constexpr const char* k_mariadb_words[] = {
    "CURRENT_ROLE", "DELETE_DOMAIN_ID", "DO_DOMAIN_IDS", "IGNORE_DOMAIN_IDS", "MASTER_DEMOTE_TO_REPLICA",
    "MASTER_DEMOTE_TO_SLAVE", "MASTER_SSL_VERIFY_SERVER_CERT", "OFFSET", "OVER", "PAGE_CHECKSUM", "PARSE_VCOL_EXPR",
    "PARTITION", "PORTION", "RECURSIVE", "REF_SYSTEM_ID", "RETURNING", "ROW_NUMBER", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES",
};

// A sorted word table as the half-open range [first, last), chosen for a connection whose
// SQL_DBMS_NAME begins with dbms_name.
struct dbms_words {
    const char* dbms_name;  // the start of SQL_DBMS_NAME, without regard to case
    const char* const* first;
    const char* const* last;
};
// words_of tries these in order and takes the first prefix match, so a name such as "PostgreSQL
// 15.2" picks the first entry.
constexpr dbms_words k_dbms_words[] = {
    {"PostgreSQL", std::begin(k_postgresql_words), std::end(k_postgresql_words)},
    {"SQLite", std::begin(k_sqlite_words), std::end(k_sqlite_words)},
    {"MariaDB", std::begin(k_mariadb_words), std::end(k_mariadb_words)},
};

// constexpr so the static_asserts can check the tables while compiling; the byte-wise string_view
// order is the one listed's binary search needs, so "CHARACTER_LENGTH" ('A' 0x41) comes before
// "CHAR_LENGTH" ('_' 0x5F).
constexpr bool sorted(const char* const* first, const char* const* last) {
    return std::is_sorted(first, last, [](const char* a, const char* b) { return std::string_view(a) < b; });
}
// A table edited out of order stops the build here, instead of letting the binary search miss its
// words without a sign.
static_assert(sorted(std::begin(k_odbc_reserved), std::end(k_odbc_reserved)));
static_assert(sorted(std::begin(k_postgresql_words), std::end(k_postgresql_words)));
static_assert(sorted(std::begin(k_sqlite_words), std::end(k_sqlite_words)));
static_assert(sorted(std::begin(k_mariadb_words), std::end(k_mariadb_words)));

// The tables are upper case and the comparison is case-sensitive, so word must already be
// upper-cased by the caller.
bool listed(const char* const* first, const char* const* last, std::string_view word) {
    return std::binary_search(first, last, word, [](std::string_view a, std::string_view b) { return a < b; });
}

// The table of the connection's kind of data source, or null.
const dbms_words* words_of(const dbms_info* info) {
    if (!info) return nullptr;
    // dbms_name is a fixed array that may fill up without a terminator; strnlen bounds the read to
    // its size.
    const size_t length = strnlen(info->dbms_name, sizeof info->dbms_name);
    for (const dbms_words& w : k_dbms_words) {
        const size_t n = std::strlen(w.dbms_name);
        // Requiring length >= n keeps the comparison inside the stored name; case is ignored, so
        // "postgresql" and "PostgreSQL 15" both match "PostgreSQL".
        if (length >= n && strncasecmp(info->dbms_name, w.dbms_name, n) == 0) return &w;
    }
    return nullptr;
}

// Longer names are never treated as keywords; the bound also sizes sql_keyword's stack buffer, and
// the built-in tables hold no word near it.
constexpr size_t LONGEST_WORD = 64;

// ASCII-only upper casing that does not depend on the C locale, to match the upper-case tables;
// bytes outside a-z pass unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Shape only, with keywords left to sql_keyword: "_t1" passes, while "", "1t" and "t-1" fail.
bool regular_identifier_shape(std::string_view name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); });
}

bool sql_keyword(std::string_view name, const dbms_info* info) {
    // Rejecting empty and overlong names first guarantees the buffer below has room for both
    // commas and the terminator.
    if (name.empty() || name.size() > LONGEST_WORD) return false;
    // Builds ",NAME," in upper case, so "select" becomes ",SELECT,"; the commas let the keyword
    // list match only whole words, so "ROW" is not found inside ",ROWID,".
    char word[LONGEST_WORD + 3];
    word[0] = ',';
    for (size_t i = 0; i < name.size(); ++i) word[i + 1] = upper(name[i]);
    word[name.size() + 1] = ',';
    word[name.size() + 2] = 0;
    // The sorted tables are searched for the word without its commas.
    const std::string_view bare(word + 1, name.size());
    if (listed(std::begin(k_odbc_reserved), std::end(k_odbc_reserved), bare)) return true;
    // Without a record, only ODBC's list applies.
    if (!info) return false;
    if (const dbms_words* own = words_of(info); own && listed(own->first, own->last, bare)) return true;
    const std::string_view list(info->keywords, strnlen(info->keywords, sizeof info->keywords));
    // A substring search of the comma-wrapped word in the ",WORD,WORD," text stored by
    // keep_keywords.
    return list.find(std::string_view(word, name.size() + 2)) != std::string_view::npos;
}

// Drops spaces, upper-cases letters and closes each word with a comma: the answer "limit, offset"
// is stored as ",LIMIT,OFFSET,".
void keep_keywords(dbms_info* info, const char* answer, int32_t length) {
    char* out = info->keywords;
    // One byte is held back for the terminator.
    const size_t room = sizeof info->keywords - 1;
    // Zero-filling first keeps the text terminated wherever the loop stops.
    std::memset(out, 0, sizeof info->keywords);
    size_t n = 0;
    out[n++] = ',';
    size_t word_start = n;
    // i runs one past the end, and that step supplies a closing comma for the last word; a
    // negative length runs no step and stores an empty list.
    for (int32_t i = 0; i <= length; ++i) {
        const char c = i < length ? answer[i] : ',';
        if (c == ' ') continue;
        if (c == ',') {
            // Leading or doubled commas add no empty entry.
            if (n == word_start) continue;  // an empty word
            // A comma may take the last byte below the terminator.
            if (n + 1 > room) break;
            out[n++] = ',';
            word_start = n;
            continue;
        }
        // A letter also needs a byte left for the comma that closes its word, so this test is one
        // stricter than the comma's.
        if (n + 1 >= room) break;
        out[n++] = upper(c);
    }
    // What did not fit is no part of the list, not even half a word.
    for (size_t i = word_start; i < sizeof info->keywords; ++i) out[i] = 0;
    // word_start is still 1 only when no whole word was kept; clearing the lone leading comma then
    // leaves an empty list, as for the answer " , ".
    if (word_start == 1) out[0] = 0;
}
