// Engine start and stop: builds the engine_ctx from the engine pool and
// hangs it in slot 1; duterm releases what it holds and the record itself.
#include "engine/core/engine_init.h"

#include "engine/core/driver_records.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {
host_pool* engine_pool(const dbms_vector* vector) { return static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL)); }
}  // namespace

int32_t duinit(dbms_vector* vector) {
    auto* ctx = static_cast<engine_ctx*>(pool_alloc(engine_pool(vector), sizeof(engine_ctx), POOL_ZERO));
    if (!ctx) return START_ENOMEM;
    vector->set_slot(SLOT_ENG_PRIVATE, ctx);
    return 0;
}

int32_t duterm(dbms_vector* vector) {
    auto* ctx = static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    if (!ctx) return 0;
    if (ctx->odbc_module) {
        host_call<svc::unload_module>(module_host(), ctx->odbc_module, 0);
        ctx->odbc_module = nullptr;
    }
    pool_free(engine_pool(vector), ctx, sizeof(engine_ctx), 0);
    vector->set_slot(SLOT_ENG_PRIVATE, nullptr);
    return 0;
}
