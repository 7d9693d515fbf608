/*
 * Builds the SQL text each data source's own client runs: quoted names, literals per kind and
 * dialect, and scripts that make a table, insert rows, copy or delete rows by id. The tolerant
 * scripts wrap each statement so that a refusal drops only that statement. PostgreSQL gets a DO
 * block per statement. MariaDB gets one compound block whose continue handler sets @mx_refused.
 * SQLite gets plain statements. Every script that makes a table starts with drop_table, so it can
 * run again over an earlier run.
 */
#include "tests/matrix/client_dialect.h"

namespace matrix {
namespace {

std::string single_quoted(const std::string& s) {
    std::string out = "'";
    // Each single quote is doubled: it's becomes 'it''s'.
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // High nibble first, then low: the byte 0xA5 gives "a5".
    for (unsigned char c : bytes) out += std::string(1, digits[c >> 4]) + digits[c & 15];
    return out;
}

std::string id_list(const std::vector<long>& ids) {
    std::string out;
    for (long id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
    // An empty list gives "-1" so that IN (...) and NOT IN (...) still parse; {3, 7} gives "3, 7".
    return out.empty() ? "-1" : out;
}

// PostgreSQL: a failed statement inside a DO block ends only that block.
std::string pg_tolerant(const std::string& statement) {
    // The $mx$ dollar quote lets the statement keep its single quotes as they are; the handler
    // swallows any error.
    return "DO $mx$ BEGIN " + statement + "; EXCEPTION WHEN others THEN NULL; END $mx$;\n";
}

// MariaDB: one compound statement whose handler goes on after a failed
// statement; each runs as dynamic SQL, so a type the parser refuses is
// refused at run time too.
std::string maria_tolerant(const std::vector<std::string>& statements) {
    // DELIMITER // keeps the inner semicolons from ending the block in the client; the handler
    // records a refusal in @mx_refused and goes on with the next statement.
    std::string out = "DELIMITER //\nBEGIN NOT ATOMIC\nDECLARE CONTINUE HANDLER FOR SQLEXCEPTION, SQLWARNING SET @mx_refused = 1;\n";
    for (const std::string& s : statements) {
        std::string text;
        // The statement sits inside a single-quoted string, so quotes are doubled and backslashes
        // doubled, since MariaDB reads a backslash as an escape there.
        for (char c : s) text += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        out += "EXECUTE IMMEDIATE '" + text + "';\n";
    }
    return out + "END//\nDELIMITER ;\n";
}

std::string id_type(dbms which) { return which == dbms::mariadb ? "INT PRIMARY KEY" : "INTEGER PRIMARY KEY"; }

}  // namespace

std::string quoted_name(dbms which, const std::string& name) {
    return which == dbms::mariadb ? "`" + name + "`" : "\"" + name + "\"";
}

std::optional<std::string> literal(dbms which, kind what, const std::string& value) {
    if (what == kind::binary) {
        // PostgreSQL's bytea takes hex as '\x…'; the other two take X'…'.
        if (which == dbms::postgresql) return "'\\x" + value + "'";
        return "X'" + value + "'";
    }
    // Words such as Infinity or -0 reach PostgreSQL as text that the column's input function
    // parses.
    if (which == dbms::postgresql) return single_quoted(value);  // the column's type reads the text
    const bool number = is_number(what);
    if (which == dbms::mariadb) {
        // Hex with the utf8mb4 introducer carries the UTF-8 bytes as given, with nothing to
        // escape.
        if (what == kind::text || what == kind::uuid) return "_utf8mb4 X'" + hex_of(value) + "'";
        if (!number) return single_quoted(value);
        // MariaDB has no literal for these, so the value makes no case there.
        if (value == "Infinity" || value == "-Infinity" || value == "NaN") return std::nullopt;
        // The exponent form makes a double literal, so the sign of zero is kept.
        if (value == "-0") return what == kind::floating ? "-0e0" : "-0";
        return value;
    }
    if (!number) return single_quoted(value);
    // SQLite reads a real past the double range as infinity.
    if (value == "Infinity") return "9e999";
    if (value == "-Infinity") return "-9e999";
    if (value == "NaN") return std::nullopt;  // SQLite keeps NaN as NULL
    // Integer kinds get plain 0, since an integer has no negative zero.
    if (value == "-0") return what == kind::floating ? "-0.0" : "0";
    return value;
}

std::string tolerant_create(dbms which, const std::string& table, const std::vector<column_definition>& columns) {
    const std::string t = quoted_name(which, table);
    // The table starts with id alone, so each column is added on its own and a refused type loses
    // only its column.
    std::string out = drop_table(which, table) + "CREATE TABLE " + t + " (id " + id_type(which) + ");\n";
    std::vector<std::string> adds;
    for (const column_definition& c : columns)
        adds.push_back("ALTER TABLE " + t + " ADD COLUMN " + quoted_name(which, c.name) + " " + c.declaration);
    if (which == dbms::mariadb) return out + maria_tolerant(adds);
    for (const std::string& a : adds) out += which == dbms::postgresql ? pg_tolerant(a) : a + ";\n";
    return out;
}

std::string tolerant_inserts(dbms which, const std::string& table, const std::vector<row_insert>& rows) {
    const std::string t = quoted_name(which, table);
    std::vector<std::string> inserts;
    for (const row_insert& r : rows)
        inserts.push_back("INSERT INTO " + t + " (id, " + quoted_name(which, r.column) + ") VALUES (" +
                          std::to_string(r.id) + ", " + r.literal + ")");
    // All inserts go into one compound block; each refusal is skipped by its handler.
    if (which == dbms::mariadb) return maria_tolerant(inserts);
    std::string out;
    if (which == dbms::sqlite) {
        // SQLite takes every value (it keeps what it is given).
        out = "BEGIN;\n";
        for (const std::string& i : inserts) out += i + ";\n";
        return out + "COMMIT;\n";
    }
    // One DO block per insert, so a value out of range loses only its row.
    for (const std::string& i : inserts) out += pg_tolerant(i);
    return out;
}

std::string copy_of_rows(dbms which, const std::string& table, const std::string& from,
                         const std::vector<column_definition>& columns, const std::vector<long>& ids, bool keep) {
    const std::string t = quoted_name(which, table);
    // The columns are declared in the CREATE itself, not added one by one. With ids {2, 5}, keep
    // false copies every row but 2 and 5; an empty list with keep false copies every row.
    std::string out = drop_table(which, table) + "CREATE TABLE " + t + " (id " + id_type(which);
    std::string names = "id";
    for (const column_definition& c : columns) {
        out += ", " + quoted_name(which, c.name) + " " + c.declaration;
        names += ", " + quoted_name(which, c.name);
    }
    out += ");\nINSERT INTO " + t + " (" + names + ") SELECT " + names + " FROM " + quoted_name(which, from) +
           " WHERE id " + (keep ? "IN" : "NOT IN") + " (" + id_list(ids) + ");\n";
    return out;
}

std::string delete_rows(dbms which, const std::string& table, const std::vector<long>& ids) {
    // An empty list becomes IN (-1).
    return "DELETE FROM " + quoted_name(which, table) + " WHERE id IN (" + id_list(ids) + ");\n";
}

std::string tolerant_statements(dbms which, const std::vector<std::string>& statements) {
    if (which == dbms::mariadb) return maria_tolerant(statements);
    std::string out;
    for (const std::string& s : statements) out += which == dbms::postgresql ? pg_tolerant(s) : s + ";\n";
    return out;
}

std::string drop_table(dbms which, const std::string& table) {
    return "DROP TABLE IF EXISTS " + quoted_name(which, table) + ";\n";
}

}  // namespace matrix
