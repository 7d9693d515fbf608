/*
 * Asks a data source about its types through an ODBC connection of its own for each question: the
 * type list from SQLGetTypeInfo, and a table's column descriptions from a SELECT that returns no
 * rows. The connection class owns the environment, connection and statement handles and frees them
 * when the function returns, so each call leaves no handle open. Column values are read as text
 * through text_of, and numbers are parsed from that text.
 */
#include "tests/matrix/source_types.h"

#include <sql.h>
#include <sqlext.h>

namespace matrix {
namespace {

class connection {
public:
    // The ODBC version is set on the environment before the connection handle is allocated from
    // it. The statement is allocated only after a successful connect, so stmt() stays null after a
    // failure.
    explicit connection(const testenv::dsn_info& d) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        std::string text = d.connect_string();
        SQLCHAR out[1024];
        SQLSMALLINT out_length = 0;
        ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                             sizeof out, &out_length, SQL_DRIVER_NOPROMPT));
        if (!ok_) error_ = "cannot connect to " + d.dsn + ": " + diagnostics(SQL_HANDLE_DBC, dbc_);
        else SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    }
    // Disconnects only when the connect succeeded, then frees the statement, the connection and
    // the environment, each before the handle it was allocated from.
    ~connection() {
        if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (ok_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // Copies are deleted, since two objects would free the same handles.
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    SQLHDBC dbc() const { return dbc_; }
    SQLHSTMT stmt() const { return stmt_; }

    // Reads only the first diagnostic record, its five-character SQLSTATE and then the message;
    // when that read fails the text is "(no diagnostics)".
    static std::string diagnostics(SQLSMALLINT kind, SQLHANDLE h) {
        SQLCHAR state[6] = {0}, text[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, h, 1, state, &native, text, sizeof text, &length))) return "(no diagnostics)";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool ok_ = false;
    std::string error_;
};

// The column's value as text, "" for NULL.
std::string text_of(SQLHSTMT s, SQLUSMALLINT column, bool* is_null = nullptr) {
    // A failed SQLGetData and a NULL both return "" with *is_null true; an empty text that is not
    // NULL also returns "", but with *is_null false.
    char buffer[1024];
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(s, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) ||
        indicator == SQL_NULL_DATA) {
        if (is_null) *is_null = true;
        return {};
    }
    if (is_null) *is_null = false;
    return buffer;
}

int64_t number_of(SQLHSTMT s, SQLUSMALLINT column) {
    const std::string t = text_of(s, column);
    // An empty text, NULL included, reads as 0, which is how a NULL COLUMN_SIZE becomes 0; any
    // other text goes to std::stoll, which throws when no number begins it.
    return t.empty() ? 0 : std::stoll(t);
}

}  // namespace

bool read_type_list(const testenv::dsn_info& d, source_report* out, std::string* error) {
    connection c(d);
    if (!c.ok()) return *error = c.error(), false;
    char name[256] = {0};
    SQLSMALLINT length = 0;
    SQLGetInfo(c.dbc(), SQL_DBMS_NAME, name, sizeof name, &length);
    out->dbms_name = name;
    if (!SQL_SUCCEEDED(SQLGetTypeInfo(c.stmt(), SQL_ALL_TYPES)))
        return *error = "SQLGetTypeInfo: " + connection::diagnostics(SQL_HANDLE_STMT, c.stmt()), false;
    out->types.clear();
    // The result set's columns are fixed by ODBC: 1 TYPE_NAME, 2 DATA_TYPE, 3 COLUMN_SIZE, 6
    // CREATE_PARAMS, 10 UNSIGNED_ATTRIBUTE, 15 MAXIMUM_SCALE. The loop ends on the first fetch
    // that does not succeed.
    while (SQL_SUCCEEDED(SQLFetch(c.stmt()))) {
        type_info t;
        t.name = text_of(c.stmt(), 1);
        t.data_type = static_cast<int16_t>(number_of(c.stmt(), 2));
        t.column_size = number_of(c.stmt(), 3);
        t.create_params = text_of(c.stmt(), 6);
        // A NULL UNSIGNED_ATTRIBUTE reads as 0, so such a type counts as signed.
        t.is_unsigned = number_of(c.stmt(), 10) == 1;
        t.maximum_scale = static_cast<int16_t>(number_of(c.stmt(), 15));
        out->types.push_back(std::move(t));
    }
    return true;
}

bool describe_table(const testenv::dsn_info& d, const std::string& quoted_table, std::vector<column_description>* out,
                    std::string* error) {
    connection c(d);
    if (!c.ok()) return *error = c.error(), false;
    // WHERE 1 = 0 returns no rows but still describes every column of the result, which is all the
    // loop below reads.
    std::string sql = "SELECT * FROM " + quoted_table + " WHERE 1 = 0";
    if (!SQL_SUCCEEDED(SQLExecDirect(c.stmt(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
        return *error = sql + ": " + connection::diagnostics(SQL_HANDLE_STMT, c.stmt()), false;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(c.stmt(), &columns);
    out->clear();
    // ODBC numbers result columns from 1.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
        SQLCHAR name[512];
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLLEN octets = 0;
        SQLDescribeCol(c.stmt(), i, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
        // SQL_DESC_OCTET_LENGTH is a numeric attribute, so it arrives through the last argument
        // and no character buffer is needed.
        SQLColAttribute(c.stmt(), i, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
        out->push_back({reinterpret_cast<char*>(name), type, size, octets});
    }
    return true;
}

}  // namespace matrix
