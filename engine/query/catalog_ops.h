// The catalog pseudo-tables and table lists, the key and index queries and
// the keyed access: result sets made on the open's read statement, which
// the ordinary describe and fetch then read like the rows of a table.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

inline constexpr status_t DBU_TABLE_LIST = status_of(0x80127811u);      // SQLTables or its statement failed
inline constexpr status_t DBU_KEY_BIND = status_of(0x80127816u);        // binding a key parameter failed
inline constexpr status_t DBU_CATALOG_NAME = status_of(0x80127821u);    // no such catalog function
inline constexpr status_t DBU_CATALOG_STMT = status_of(0x80127822u);    // no statement could be allocated
inline constexpr status_t DBU_CATALOG_CALL = status_of(0x80127823u);    // the catalog call failed
inline constexpr status_t DBU_CATALOG_KEYWORD = status_of(0x80127843u); // SQLSpecialColumns keyword
inline constexpr status_t DBU_CATALOG_ARGUMENT = status_of(0x80127844u); // an argument that cannot be passed
inline constexpr status_t DBI_DBKEY_ER = status_of(0x80121047u);        // no column has the key's name
inline constexpr int32_t DBU_KEY_BUFFER = 1016;                         // the key buffer allocation failed

int32_t duqmem(stmt_ctx* ctx);                                           // slot 553
int32_t duodbccat(stmt_ctx* ctx, const char* text, int32_t length);      // slot 556
// kind 1 primary keys, 2 foreign keys, 3 index information, 4 statistics.
int32_t dugtkey(stmt_ctx* ctx, int32_t kind, int32_t count, const char* const* names,
                const int32_t* lengths);                                 // slot 603
int32_t duqidx(stmt_ctx* ctx, const counted_text* table);                // slot 550
int32_t dufmidx(stmt_ctx* ctx, key_part* part, const counted_text* index_name, const counted_text* column_name,
                table_desc* table);                                      // slot 551
int32_t dudxset(stmt_ctx* ctx, keyed_request* request);                  // slot 546
int32_t dudxgti(stmt_ctx* ctx, keyed_request* request);                  // called by dugeti

// The catalog functions of "ODBC::" texts and of the key queries.
enum class catalog_function {
    tables, data_sources, dbms_info, columns, column_privileges, foreign_keys, primary_keys,
    procedure_columns, procedures, statistics, table_privileges, special_columns, type_info, none
};
// Up to six arguments, each a text with its length; a null text is absent.
struct catalog_args {
    const char* text[6] = {};
    int32_t length[6] = {};
};
// Runs the function on the read statement (allocating its handle when it
// has none); the status of duodbccat's steps 3 and 5 to 8.
int32_t run_catalog_function(stmt_ctx* ctx, catalog_function function, const catalog_args& args);
