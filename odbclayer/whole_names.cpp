#include "odbclayer/whole_names.h"

#include <sqlext.h>

#include <map>

#include "odbclayer/odbc_vector.h"
#include "odbclayer/trc_catalog.h"
#include "odbclayer/trc_handles.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

constexpr SQLSMALLINT NAME_CAPACITY = 257;

// Whether `cut` is what follows a period of `whole`.
bool cut_from(const std::string& whole, const std::string& cut) {
    if (cut.empty() || whole.size() <= cut.size()) return false;
    const size_t at = whole.size() - cut.size();
    return whole[at - 1] == '.' && whole.compare(at, cut.size(), cut) == 0;
}

std::string text_attribute(const describe_calls& calls, SQLHSTMT stmt, SQLUSMALLINT n, SQLUSMALLINT field) {
    char text[NAME_CAPACITY] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(calls.col_attribute(stmt, n, field, text, NAME_CAPACITY, &length, nullptr))) return {};
    text[NAME_CAPACITY - 1] = 0;
    return text;
}

// The table's column names in the catalog's order; empty when it cannot
// say. A table name is a pattern to SQLColumns: only rows of that very
// table count.
std::vector<std::string> catalog_names(conn_block* conn, SQLHDBC dbc, const std::string& table) {
    std::vector<std::string> names;
    diag_record diag{};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(trc_sqlallochandle_stmt(dbc, &stmt, 0, &diag))) return names;
    char table_name[NAME_CAPACITY], column_name[NAME_CAPACITY];
    SQLLEN table_length = 0, column_length = 0;
    if (SQL_SUCCEEDED(trc_sqlcolumns(nullptr, stmt, nullptr, 0, nullptr, 0, table.data(),
                                     static_cast<int32_t>(table.size()), nullptr, 0, &diag)) &&
        SQL_SUCCEEDED(trc_sqlbindcol(stmt, 3, SQL_C_CHAR, table_name, NAME_CAPACITY, &table_length, &diag)) &&
        SQL_SUCCEEDED(trc_sqlbindcol(stmt, 4, SQL_C_CHAR, column_name, NAME_CAPACITY, &column_length, &diag))) {
        while (SQL_SUCCEEDED(trc_sqlfetch(nullptr, stmt, &diag)))
            if (table_length >= 0 && column_length >= 0 && table == table_name) names.emplace_back(column_name);
    }
    trc_sqlfreestmt(conn, stmt, SQL_DROP, 0, &diag);
    return names;
}

}  // namespace

std::vector<std::string> whole_column_names(const describe_calls& calls, conn_block* conn, SQLHDBC dbc, SQLHSTMT stmt,
                                            const std::vector<std::string>& described) {
    std::vector<std::string> whole(described.size());
    // The columns each table gives, in the result's order, that the label
    // leaves cut.
    std::map<std::string, std::vector<size_t>> of_table;
    for (size_t i = 0; i < described.size(); ++i) {
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        const std::string label = text_attribute(calls, stmt, n, SQL_DESC_LABEL);
        if (cut_from(label, described[i])) {
            whole[i] = label;
            continue;
        }
        const std::string table = dbc ? text_attribute(calls, stmt, n, SQL_DESC_BASE_TABLE_NAME) : std::string();
        if (!table.empty()) of_table[table].push_back(i);
    }
    for (const auto& [table, columns] : of_table) {
        const std::vector<std::string> names = catalog_names(conn, dbc, table);
        // The table's columns in its order (a SELECT *): each by its place.
        bool in_order = names.size() == columns.size();
        for (size_t k = 0; in_order && k < columns.size(); ++k)
            in_order = names[k] == described[columns[k]] || cut_from(names[k], described[columns[k]]);
        for (size_t k = 0; k < columns.size(); ++k) {
            const std::string& cut = described[columns[k]];
            if (in_order) {
                if (names[k] != cut) whole[columns[k]] = names[k];
                continue;
            }
            // Else by its name: the one column that it is cut from, when no
            // column bears the described name itself.
            std::string found;
            int matches = 0;
            bool named_so = false;
            for (const std::string& name : names) {
                if (name == cut) named_so = true;
                if (cut_from(name, cut)) {
                    found = name;
                    ++matches;
                }
            }
            if (!named_so && matches == 1) whole[columns[k]] = found;
        }
    }
    return whole;
}
