// Output table creation: the CREATE TABLE of a new table from its column
// records (slot 539), the head and tail of a DB2 create-as statement (slot
// 610) and the comment switch of pass-through SQL (slot 593).
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "records/stmt_state.h"

inline constexpr status_t DBU_BULK_NOT_POSSIBLE = status_of(0x8012789Cu);  // BULKLOAD=YES on this data source
inline constexpr status_t DBU_BULK_OPTION_ALONE = status_of(0x8012789Du);  // a BL_ option without BULKLOAD=YES

int32_t duoload(stmt_ctx* ctx);

// DRAVELLO's request of a piece of create-as text: it leads to the library.
struct temp_ddl_request {
    conn_block* conn;
};
inline constexpr int TEMP_DDL_TEXT_BYTES = 1024;
struct temp_ddl_record {
    char text[TEMP_DDL_TEXT_BYTES];
    int32_t length;
    uint32_t request;  // TEMP_DDL_*
    char table_name[257];
};
inline constexpr uint32_t TEMP_DDL_HEAD = 0x4;
inline constexpr uint32_t TEMP_DDL_TAIL = 0x10;
int32_t dutmpddl(temp_ddl_request* request, temp_ddl_record* ddl);

// DRAVELLO's record of a pass-through statement: bit 0x1 keeps comments.
struct passthru_record {
    uint32_t flags;
};
inline constexpr uint32_t PASSTHRU_KEEP_COMMENTS = 0x1;
int32_t dukeepcmt(conn_block* conn, passthru_record* record);
