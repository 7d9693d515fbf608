// The traced catalog services: SQLGetTypeInfo and the ten catalog calls.
// After success the statement holds the catalog's result set, which the
// caller describes and fetches like any other.
//
// A name is a text and its 32-bit length (SQL_NTS allowed, a null text is
// the ODBC null argument); it reaches ODBC exactly as given. Coded
// arguments are 32-bit unsigned values. Each answers the ODBC return code
// sign-extended; the diagnostics of a failure are in `diag`.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

// No hooks and no timer: a plain traced call.
int32_t trc_sqlgettypeinfo(void* hstmt, int32_t data_type, diag_record* diag);

int32_t trc_sqltables(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                      int32_t schema_length, const char* table, int32_t table_length, const char* table_type,
                      int32_t table_type_length, diag_record* diag);
int32_t trc_sqltableprivileges(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                               const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                               diag_record* diag);
int32_t trc_sqlspecialcolumns(stmt_ctx* ctx, void* hstmt, uint32_t identifier_type, const char* catalog,
                              int32_t catalog_length, const char* schema, int32_t schema_length, const char* table,
                              int32_t table_length, uint32_t scope, uint32_t nullable, diag_record* diag);
int32_t trc_sqlcolumns(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                       int32_t schema_length, const char* table, int32_t table_length, const char* column,
                       int32_t column_length, diag_record* diag);
int32_t trc_sqlcolumnprivileges(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                                const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                                const char* column, int32_t column_length, diag_record* diag);
int32_t trc_sqlprocedures(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                          int32_t schema_length, const char* procedure, int32_t procedure_length, diag_record* diag);
int32_t trc_sqlprocedurecolumns(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                                const char* schema, int32_t schema_length, const char* procedure,
                                int32_t procedure_length, const char* column, int32_t column_length,
                                diag_record* diag);
int32_t trc_sqlprimarykeys(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                           const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                           diag_record* diag);
int32_t trc_sqlforeignkeys(stmt_ctx* ctx, void* hstmt, const char* pk_catalog, int32_t pk_catalog_length,
                           const char* pk_schema, int32_t pk_schema_length, const char* pk_table,
                           int32_t pk_table_length, const char* fk_catalog, int32_t fk_catalog_length,
                           const char* fk_schema, int32_t fk_schema_length, const char* fk_table,
                           int32_t fk_table_length, diag_record* diag);
int32_t trc_sqlstatistics(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                          int32_t schema_length, const char* table, int32_t table_length, uint32_t unique,
                          uint32_t reserved, diag_record* diag);

// The names of the coded arguments, with the text each gives a value
// outside its table.
const char* special_id_type_name(uint32_t identifier_type);
const char* special_scope_name(uint32_t scope);
const char* special_nullable_name(uint32_t nullable);
const char* index_unique_name(uint32_t unique);
const char* index_accuracy_name(uint32_t reserved);
