// What the submission services share: the records of a submission, the
// length of a statement, the choice of the wide calls and buffer growth.
#include <sql.h>

#include <cstring>

#include "host/module_globals.h"
#include "odbclayer/sql_submit.h"

bool submit_scope_of(stmt_ctx* ctx, submit_scope* scope) {
    *scope = {};
    // The scope was cleared above, so every false answer leaves all members null; on success only
    // connection may still be null, because pdbconstr is not checked.
    if (!ctx || !ctx->conn || !ctx->conn->vector) return false;
    dbms_vector* vector = ctx->conn->vector;
    auto* engine = static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    if (!engine) return false;
    *scope = {ctx, ctx->conn, vector, engine, static_cast<dbconstr*>(ctx->conn->pdbconstr),
              static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL))};
    return true;
}

// SQL_NTS is a negative value, so it is tested before the negative case; any other negative length
// counts as 0 bytes, as does a null text.
int32_t statement_length(const char* text, int32_t length) {
    if (!text) return 0;
    if (length == SQL_NTS) return static_cast<int32_t>(std::strlen(text));
    return length < 0 ? 0 : length;
}

bool wide_calls_chosen(const submit_scope& scope) {
    if (!host_session_utf8(module_host())) return false;
    const dbms_info* info = scope.connection ? scope.connection->dbms_info : nullptr;
    // Wide calls are allowed when there is no connection or no dbms_info; only a DBMS_NARROW_ONLY
    // type bit turns them off.
    return !(info && (info->dbms_type & DBMS_NARROW_ONLY));
}

bool grow_buffer(host_pool* pool, void** buffer, int32_t* capacity, int64_t need, int64_t size, uint32_t flags) {
    // A buffer that is already large enough is kept as it is. A smaller one is freed, not resized,
    // so its old contents are lost. A size above INT32_MAX is refused because the capacity is an
    // int32_t.
    if (*buffer && *capacity >= need) return true;
    if (!pool || size > INT32_MAX) return false;
    if (*buffer) pool_free(pool, *buffer, *capacity);
    *buffer = nullptr;
    *capacity = 0;
    void* block = pool_alloc(pool, size, flags);
    if (!block) return false;
    *buffer = block;
    *capacity = static_cast<int32_t>(size);
    return true;
}
