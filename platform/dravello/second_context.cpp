// A second statement context on a table an open already names: the driver
// asks for one to see what the DBMS made of a table it has just created.
// eng_ctx_new gives a zeroed context with a pool of its own; the caller
// copies in what names the table (its connection and data-set options stay
// the caller's); eng_ctx_prepare opens it for input through the driver's
// open; eng_ctx_describe runs the driver's describe of it; eng_ctx_close
// closes the driver's state, eng_ctx_release forgets it as an open table,
// eng_ctx_free gives its memory back.
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/write_road.h"

namespace {

constexpr int32_t POOL_INITIAL = 16384, POOL_EXTENT = 8192, POOL_KIND = 2;
constexpr int32_t DESCRIBE_COLUMNS = 11;  // the only describe the driver asks of a second context
using ctx_op = int32_t (*)(stmt_ctx* ctx);

// The context lives in its own pool: the block at the pool's start.
host_pool* own_pool(stmt_ctx* ctx) { return ctx ? ctx->pool : nullptr; }

}  // namespace

int32_t eng_ctx_new(stmt_ctx** out, dbms_vector* vector, host_pool* /*caller_pool*/) {
    if (!out || !vector) return HOST_EBADARG;
    *out = nullptr;
    const host_vector* hv = module_host();
    host_pool* pool = nullptr;
    int32_t rc = host_call<svc::pool_create>(hv, &pool, POOL_INITIAL, POOL_EXTENT, POOL_KIND, hv->task);
    if (rc == 0 && !pool) rc = X_ENOMEM;
    if (rc != 0) return rc;
    auto* ctx = static_cast<stmt_ctx*>(pool_alloc(pool, sizeof(stmt_ctx), POOL_ZERO));
    if (!ctx) {
        host_call<svc::pool_destroy>(hv, pool);
        return X_ENOMEM;
    }
    ctx->pool = pool;
    *out = ctx;
    return 0;
}

int32_t eng_ctx_prepare(stmt_ctx* ctx) {
    if (!ctx || !ctx->conn || !ctx->conn->vector || !ctx->dbms_table_name || ctx->dbms_table_name_length <= 0)
        return HOST_EBADARG;
    ctx->table = static_cast<table_desc*>(pool_alloc(ctx->pool, sizeof(table_desc), POOL_ZERO));
    if (!ctx->table) return X_ENOMEM;
    ctx->open_flags = OPEN_INPUT;
    ctx->row_limit = -1;
    ctx->task = module_host()->task;
    int32_t rc = open_tables_add(ctx->conn->vector, ctx);
    if (rc == 0) rc = ctx->conn->vector->op<ctx_op>(SLOT_DUOPEN)(ctx);
    return rc;
}

int32_t eng_ctx_describe(stmt_ctx* ctx, int32_t what) {
    if (!ctx || !ctx->state || what != DESCRIBE_COLUMNS) return HOST_EBADARG;
    return describe_open_table(ctx->conn->vector, ctx);
}

int32_t eng_ctx_close(stmt_ctx* ctx) {
    if (!ctx) return HOST_EBADARG;
    if (!ctx->state) return 0;
    dbms_vector* vector = ctx->conn->vector;
    int32_t rc = vector->op<ctx_op>(SLOT_DUFREEBUF)(ctx);
    const int32_t closed = vector->op<ctx_op>(SLOT_DUCLOSE)(ctx);
    return rc != 0 ? rc : closed;
}

int32_t eng_ctx_release(stmt_ctx* ctx) {
    if (!ctx) return HOST_EBADARG;
    if (ctx->conn) open_tables_remove(ctx->conn->vector, ctx);
    return 0;
}

int32_t eng_ctx_free(stmt_ctx* ctx) {
    if (host_pool* pool = own_pool(ctx)) host_call<svc::pool_destroy>(module_host(), pool);
    return 0;
}
