// DRAVELLO's read road: a table of a connected library opened for input,
// described, laid out into a host row and read row by row, by calling the
// driver's operations through their slots in the order the host's engine
// calls them.
#pragma once
#include <cstdint>
#include <functional>

#include "host/dravello.h"

// Slots of the driver's operations on the road.
inline constexpr int SLOT_DUDESC = 528;
inline constexpr int SLOT_DUGBFIE = 529;
inline constexpr int SLOT_DUGETI = 530;
inline constexpr int SLOT_DUGET = 531;
inline constexpr int SLOT_DUGETT = 532;
inline constexpr int SLOT_DUFREEBUF = 533;
inline constexpr int SLOT_DUCOLNAME = 544;
inline constexpr int SLOT_DUOPEN = 548;
inline constexpr int SLOT_DUCLOSE = 549;
inline constexpr int SLOT_DUQUALTBL = 552;
inline constexpr int SLOT_DUBLDSEL = 554;
inline constexpr int SLOT_DUDESCT = 558;
inline constexpr int SLOT_DUUDESC = 565;
inline constexpr int SLOT_DUMAPTYPES = 566;
inline constexpr int SLOT_DUALLOCCOLS = 577;
inline constexpr int SLOT_DUPREP = 578;
inline constexpr int SLOT_DUCLNAM = 590;
inline constexpr int SLOT_DUDXSET = 546;
inline constexpr int SLOT_DUQIDX = 550;
inline constexpr int SLOT_DUFMIDX = 551;
inline constexpr int SLOT_DUQMEM = 553;
inline constexpr int SLOT_DUODBCCAT = 556;
inline constexpr int SLOT_DUGTKEY = 603;

int32_t open_table(dbms_vector* vector, conn_block* library, const read_request* request, table_cursor** out);
// The read road with the open flags of the open (OPEN_INPUT for a read).
int32_t open_table_as(dbms_vector* vector, conn_block* library, const read_request* request, uint32_t open_flags,
                      table_cursor** out);
int32_t next_row(dbms_vector* vector, table_cursor* cursor);

// The steps of an open that differ from a table read: what makes the read
// statement's result set (none: the SELECT written and prepared), what runs
// after the describe (the keyed WHERE clause), and whether the cursor waits
// for the keyed reads to open it.
struct road_steps {
    std::function<int32_t(dbms_vector*, stmt_ctx*)> statement;
    std::function<int32_t(dbms_vector*, stmt_ctx*)> after_describe;
    bool keyed = false;
    uint32_t open_flags = OPEN_INPUT;  // OPEN_UPDATE for the update road
};
int32_t open_road(dbms_vector* vector, conn_block* library, const read_request* request, const road_steps& steps,
                  table_cursor** out);
int32_t close_table(dbms_vector* vector, table_cursor* cursor);
// The describe of an open whose read statement is built: prepared,
// counted, described, mapped to host columns and named.
int32_t describe_open_table(dbms_vector* vector, stmt_ctx* ctx);
// The same after the statement is prepared.
int32_t describe_prepared_table(dbms_vector* vector, stmt_ctx* ctx);
// The steps of describe_prepared_table after the driver's duudesc: the
// columns it counted, allocated, described, mapped and named.
int32_t map_described_columns(dbms_vector* vector, stmt_ctx* ctx);

// The statement that reads the open table (slot SLOT_ENG_BUILD_READ_STMT):
// "SELECT * FROM " for every column, else the requested columns named by
// the driver's duclnam; then the table reference by its duqualtbl.
int32_t eng_build_read_stmt(dbms_vector* vector, sql_buffer* buf, stmt_ctx* ctx, void* state);
// "SELECT * FROM " and the name as given; a text that is a query already
// (SELECT or WITH and a blank) as it stands (slot SLOT_ENG_TABLE_STMT).
int32_t eng_table_stmt(sql_buffer* buf, const char* table, int32_t length);

// The stmt_ctx records of each connection's open tables (SLOT_ENG_OPEN_TABLES).
int32_t open_tables_add(dbms_vector* vector, stmt_ctx* ctx);
void open_tables_remove(dbms_vector* vector, stmt_ctx* ctx);

// The catalog and keyed-read roads (engine_interface_ops).
int32_t open_catalog(dbms_vector* vector, conn_block* library, const catalog_request* request, table_cursor** out);
int32_t keyed_open(dbms_vector* vector, conn_block* library, const keyed_open_request* request, table_cursor** out);
int32_t keyed_seek(dbms_vector* vector, table_cursor* cursor, const void* key_values);
// The keyed WHERE clause of an open, which the read statement's writer puts
// after the table reference (" WHERE " and the clause); an open forgets it
// when it is removed from its connection's open tables.
void keyed_where_register(stmt_ctx* ctx, const sql_buffer* where);
void keyed_where_forget(stmt_ctx* ctx);
int32_t append_keyed_where(dbms_vector* vector, stmt_ctx* ctx, sql_buffer* buf);
