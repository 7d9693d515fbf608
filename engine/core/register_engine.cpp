// Registration of the engine with the host and DRAVELLO, and its shutdown.
#include "engine/core/register_engine.h"

#include <cstring>

#include "records/driver_records.h"
#include "engine/core/slot_map.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr char DRAVELLO_NAME[8] = {'D', 'R', 'A', 'V', 'E', 'L', 'L', 'O'};
constexpr char VALLOMIR_NAME[8] = {'V', 'A', 'L', 'L', 'O', 'M', 'I', 'R'};
constexpr char ODBC_ENGINE_NAME[8] = {'T', 'E', 'L', 'L', 'U', 'R', 'A', 'X'};

constexpr int32_t POOL_INITIAL = 28192;
constexpr int32_t POOL_EXTENT = 8048;
constexpr int32_t POOL_KIND = 2;
constexpr int32_t DRAVELLO_ENTRY_ARG = 32;
constexpr int LIMITS_WORD_26 = 26;
constexpr int LIMITS_WORD_36 = 36;

using vector_op = int32_t (*)(dbms_vector*);

// Sets the substitution texts of DBU_MODLOAD ("SQLSRV" and the module) and
// returns that status. The lengths count the terminating NUL.
int32_t module_not_loaded(const host_vector* hv, const char* module) {
    host_call<svc::set_msg_params>(hv, 2, "SQLSRV", int32_t{7}, module, static_cast<int32_t>(std::strlen(module) + 1));
    return DBU_MODLOAD;
}

int32_t load_module(const host_vector* hv, const char (&name)[8], void** handle) {
    int32_t rc = host_call<svc::load_module>(hv, handle, name, 256, 1, 0, hv->module_load_ctx);
    if (rc != 0) *handle = nullptr;  // a failed load leaves nothing to unload
    return rc;
}

// What registration has obtained so far, so that one clean-up undoes it.
struct registration {
    void* dravello = nullptr;
    void* vallomir = nullptr;
    host_pool* pool = nullptr;
    dbms_limits* limits = nullptr;
    dbms_vector* vector = nullptr;
};

void undo(const host_vector* hv, registration& reg) {
    if (reg.dravello) host_call<svc::unload_module>(hv, reg.dravello, 0);
    if (reg.vallomir) host_call<svc::unload_module>(hv, reg.vallomir, 0);
    // The limits record, the vector and whatever duinit allocated go with the pool.
    if (reg.pool) host_call<svc::pool_destroy>(hv, reg.pool);
    reg = registration{};
}

void answer(engine_load_request* request, int32_t rc, const registration& reg) {
    if (rc == 0) {
        request->engine_interface = reg.vector->slot_address(SLOT_ENGINE_INTERFACE);
        request->limits = reg.limits;
        request->vector = reg.vector;
    } else {
        request->engine_interface = nullptr;
        request->limits = nullptr;
        request->vector = nullptr;
    }
    if (request->status) *request->status = rc;
}

}  // namespace

int32_t register_engine(void* /*unused*/, engine_load_request* request) {
    if (!request) return HOST_EBADARG;
    const host_vector* hv = module_host();
    if (!hv) {
        answer(request, HOST_EBADARG, registration{});
        return HOST_EBADARG;
    }
    const bool without_odbc_layer = request->status && *request->status == LOAD_WITHOUT_ODBC_LAYER;
    registration reg;
    dravello_entry_fn entry = nullptr;

    int32_t rc = load_module(hv, DRAVELLO_NAME, &reg.dravello);
    if (rc == 0) {
        void* found = nullptr;
        rc = host_call<svc::module_entry>(hv, reg.dravello, &found);
        if (rc == 0 && !found) rc = HOST_ENOTFOUND;
        entry = reinterpret_cast<dravello_entry_fn>(found);
    }
    if (rc != 0) rc = module_not_loaded(hv, "DRAVELLO");

    if (rc == 0 && !without_odbc_layer) {
        rc = load_module(hv, VALLOMIR_NAME, &reg.vallomir);
        if (rc == 0) rc = host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, VALLOMIR_NAME, 1);
        if (rc != 0) rc = module_not_loaded(hv, "VALLOMIR");
    }

    if (rc == 0) {
        rc = host_call<svc::pool_create>(hv, &reg.pool, POOL_INITIAL, POOL_EXTENT, POOL_KIND, hv->task);
        if (rc != 0) reg.pool = nullptr;
        else if (!reg.pool) rc = START_ENOMEM;
    }
    if (rc == 0) {
        // Zero-filled: every slot and cell that neither DRAVELLO nor the
        // driver fills must read as empty.
        reg.limits = static_cast<dbms_limits*>(pool_alloc(reg.pool, sizeof(dbms_limits), POOL_ZERO));
        reg.vector = static_cast<dbms_vector*>(pool_alloc(reg.pool, sizeof(dbms_vector), POOL_ZERO));
        if (!reg.limits || !reg.vector) rc = START_ENOMEM;
    }
    if (rc == 0) {
        // DRAVELLO's entry sees the pool and the limits record.
        reg.vector->set_slot(SLOT_ENG_POOL, reg.pool);
        reg.vector->set_slot(SLOT_ENG_RESERVED_201, nullptr);
        reg.vector->set_slot(SLOT_ENG_RESERVED_202, nullptr);
        reg.vector->set_slot(SLOT_ENG_LIMITS, reg.limits);
        reg.limits->word[LIMITS_WORD_26] = 32;
        reg.limits->word[LIMITS_WORD_36] |= 0x20;
        rc = entry(reg.vector, DRAVELLO_ENTRY_ARG);
    }
    if (rc == 0) {
        store_driver_operations(reg.vector);
        std::memcpy(reg.vector->slot_address(SLOT_ENG_ODBC_ENGINE_NAME), ODBC_ENGINE_NAME, sizeof ODBC_ENGINE_NAME);
        if (without_odbc_layer) reg.vector->or_word32(BYTE_ENG_FLAGS, ENG_FLAG_NO_ODBC_LAYER);
        rc = reg.vector->op<vector_op>(SLOT_DUINIT)(reg.vector);
    }
    if (rc == 0) {
        reg.vector->set_slot(SLOT_ENG_MODULE, reg.dravello);
        auto* ctx = static_cast<engine_ctx*>(reg.vector->slot(SLOT_ENG_PRIVATE));
        if (!without_odbc_layer && ctx) ctx->odbc_module = reg.vallomir;
        reg.vector->or_word32(BYTE_SECOND_FLAGS, SECOND_FLAG_REGISTERED);
    }

    if (rc != 0) undo(hv, reg);
    answer(request, rc, reg);
    return rc;
}

int32_t dushutdown(dbms_vector* vector) {
    const host_vector* hv = module_host();
    if (vector->slot(SLOT_ENG_PRIVATE)) vector->op<vector_op>(SLOT_DUTERM)(vector);

    auto term = vector->op<eng_term_fn>(SLOT_ENG_TERM);
    int32_t rc = term ? term(vector) : 0;

    // The handle lives in the vector, which goes with the pool.
    void* dravello = vector->slot(SLOT_ENG_MODULE);
    host_call<svc::pool_destroy>(hv, static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL)));
    if (dravello) host_call<svc::unload_module>(hv, dravello, 0);
    return rc;
}
