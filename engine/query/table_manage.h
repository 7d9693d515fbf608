// Whole tables of a library: the existence check (slot 594), the drop
// (slot 563) and the rename (slot 608), and what their statements share.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"
#include "host/dravello.h"
#include "host/status_codes.h"

inline constexpr int32_t TABLE_ABSENT = -12345;
inline constexpr status_t DBU_EXISTCHK = status_of(0x80127806u);   // the existence check failed
inline constexpr status_t DBU_NORENAME = status_of(0x8012784Cu);   // renames are not possible on this DBMS

inline constexpr int SLOT_DUQUALTBL = 552;
using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* buf);

int32_t duexist(stmt_ctx* ctx);
int32_t dudelm(stmt_ctx* ctx);
int32_t durnmm(stmt_ctx* ctx, rename_request* request);

// A statement built in a buffer of its own from the engine pool, freed
// with it.
class local_sql {
public:
    explicit local_sql(dbms_vector* vector);
    ~local_sql();
    local_sql(const local_sql&) = delete;
    local_sql& operator=(const local_sql&) = delete;
    int32_t status() const { return status_; }  // of the buffer's set-up
    sql_buffer* buffer() { return &buf_; }
    sql_writer writer() { return {&buf_, vector_->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)}; }
    int32_t reset() { return vector_->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&buf_); }

private:
    dbms_vector* vector_;
    sql_buffer buf_{};
    int32_t status_;
};

// Appends the open's qualified table reference (the driver's slot 552).
int32_t append_qualified_name(stmt_ctx* ctx, sql_buffer* buf);
// Runs the driver's statement with autocommit on for it.
int32_t exec_with_autocommit(stmt_ctx* ctx, char* text);
// Copies the failed execute's SQLSTATE and native error into the error block.
void keep_exec_failure(stmt_ctx* ctx);
// Access data sources: the access mode is set read-only and back, then the
// open's settings again (results ignored).
void access_mode_step(settings_call& c);
