// DRAVELLO's own set-up and termination steps. The faults "dravello_setup",
// "dravello_dbms_init" and "dravello_term" make a step answer their status.
#include "host/host_services.h"
#include "host/module_globals.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/work_dir.h"
#include "platform/host/standin_services.h"

namespace {

int32_t fault(const char* name) {
    const host_vector* hv = module_host();
    return hv ? host_call<svc::standin_fault_status>(hv, name) : 0;
}

}  // namespace

int32_t eng_dbms_init(dbms_vector* /*vector*/) { return fault("dravello_dbms_init"); }

int32_t eng_setup(dbms_vector* /*vector*/, int32_t /*size*/) { return fault("dravello_setup"); }

int32_t eng_term(dbms_vector* vector) {
    if (vector) {
        auto* pool = static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL));
        void* table = vector->slot(SLOT_ENG_CONNECTION_TABLE);
        if (pool && table) pool_free(pool, table, ENG_CONNECTION_TABLE_ENTRIES * sizeof(conn_block*));
        vector->set_slot(SLOT_ENG_CONNECTION_TABLE, nullptr);
        open_tables_stop(vector);
        work_dir_release();
    }
    return fault("dravello_term");
}
