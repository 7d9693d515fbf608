// Untraced catalog calls and the list of data sources.
#include "odbclayer/raw_capture.h"

namespace {
constexpr SQLSMALLINT len16(int32_t length) { return static_cast<SQLSMALLINT>(length); }
}  // namespace

int32_t raw_sqldatasources(SQLHENV env, int32_t direction, SQLCHAR* name, int32_t name_capacity,
                           SQLSMALLINT* name_length, SQLCHAR* description, int32_t description_capacity,
                           SQLSMALLINT* description_length, diag_record* diag) {
    const SQLRETURN rc = SQLDataSources(env, static_cast<SQLUSMALLINT>(direction), name, len16(name_capacity),
                                        name_length, description, len16(description_capacity), description_length);
    if (!no_data_or_success(rc)) collect_diag(env, nullptr, nullptr, RAW_DIAG_LIMIT, diag);
    return rc;
}

int32_t raw_sqlgettypeinfo(SQLHSTMT stmt, int32_t data_type, diag_record* diag) {
    return stmt_result(SQLGetTypeInfo(stmt, static_cast<SQLSMALLINT>(data_type)), stmt, diag);
}

int32_t raw_sqltables(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema, int32_t schema_length,
                      SQLCHAR* table, int32_t table_length, SQLCHAR* table_type, int32_t table_type_length,
                      diag_record* diag) {
    const SQLRETURN rc = SQLTables(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table,
                                   len16(table_length), table_type, len16(table_type_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqltableprivileges(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                               int32_t schema_length, SQLCHAR* table, int32_t table_length, diag_record* diag) {
    const SQLRETURN rc = SQLTablePrivileges(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table,
                                            len16(table_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlcolumns(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema, int32_t schema_length,
                       SQLCHAR* table, int32_t table_length, SQLCHAR* column, int32_t column_length,
                       diag_record* diag) {
    const SQLRETURN rc = SQLColumns(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table,
                                    len16(table_length), column, len16(column_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlcolumnprivileges(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                                int32_t schema_length, SQLCHAR* table, int32_t table_length, SQLCHAR* column,
                                int32_t column_length, diag_record* diag) {
    const SQLRETURN rc = SQLColumnPrivileges(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table,
                                             len16(table_length), column, len16(column_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlspecialcolumns(SQLHSTMT stmt, int32_t identifier_type, SQLCHAR* catalog, int32_t catalog_length,
                              SQLCHAR* schema, int32_t schema_length, SQLCHAR* table, int32_t table_length,
                              int32_t scope, int32_t nullable, diag_record* diag) {
    const SQLRETURN rc = SQLSpecialColumns(
        stmt, static_cast<SQLUSMALLINT>(identifier_type), catalog, len16(catalog_length), schema, len16(schema_length),
        table, len16(table_length), static_cast<SQLUSMALLINT>(scope), static_cast<SQLUSMALLINT>(nullable));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlprocedures(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                          int32_t schema_length, SQLCHAR* procedure, int32_t procedure_length, diag_record* diag) {
    const SQLRETURN rc = SQLProcedures(stmt, catalog, len16(catalog_length), schema, len16(schema_length), procedure,
                                       len16(procedure_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlprocedurecolumns(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                                int32_t schema_length, SQLCHAR* procedure, int32_t procedure_length, SQLCHAR* column,
                                int32_t column_length, diag_record* diag) {
    const SQLRETURN rc = SQLProcedureColumns(stmt, catalog, len16(catalog_length), schema, len16(schema_length),
                                             procedure, len16(procedure_length), column, len16(column_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlprimarykeys(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                           int32_t schema_length, SQLCHAR* table, int32_t table_length, diag_record* diag) {
    const SQLRETURN rc =
        SQLPrimaryKeys(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table, len16(table_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlforeignkeys(SQLHSTMT stmt, SQLCHAR* pk_catalog, int32_t pk_catalog_length, SQLCHAR* pk_schema,
                           int32_t pk_schema_length, SQLCHAR* pk_table, int32_t pk_table_length, SQLCHAR* fk_catalog,
                           int32_t fk_catalog_length, SQLCHAR* fk_schema, int32_t fk_schema_length, SQLCHAR* fk_table,
                           int32_t fk_table_length, diag_record* diag) {
    const SQLRETURN rc = SQLForeignKeys(stmt, pk_catalog, len16(pk_catalog_length), pk_schema, len16(pk_schema_length),
                                        pk_table, len16(pk_table_length), fk_catalog, len16(fk_catalog_length),
                                        fk_schema, len16(fk_schema_length), fk_table, len16(fk_table_length));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlstatistics(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                          int32_t schema_length, SQLCHAR* table, int32_t table_length, int32_t unique, int32_t reserved,
                          diag_record* diag) {
    const SQLRETURN rc =
        SQLStatistics(stmt, catalog, len16(catalog_length), schema, len16(schema_length), table, len16(table_length),
                      static_cast<SQLUSMALLINT>(unique), static_cast<SQLUSMALLINT>(reserved));
    return stmt_result(rc, stmt, diag);
}
