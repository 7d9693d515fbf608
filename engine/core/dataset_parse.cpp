// dudspar: DRAVELLO hands over one data-set option at a time; the driver
// lets DRAVELLO's parser store it into the driver's table and then checks
// what the driver alone knows about.
#include <cstring>

#include "engine/core/dataset_opts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t k_buffer_rows_max = 32767;
constexpr int32_t k_unique_connection = 1;

bool yes_or_no(const optentry& entry) { return option_is_word(&entry, "YES") || option_is_word(&entry, "NO"); }

void set_name_param(const host_vector* hv, const optentry& entry) {
    host_call<svc::set_msg_params>(hv, 1, entry.names[0], static_cast<int32_t>(std::strlen(entry.names[0])));
}

// A present entry that must hold YES or NO loses its mark when it does not.
int32_t check_yes_no(const host_vector* hv, optentry& entry) {
    if (!entry.present || yes_or_no(entry)) return 0;
    entry.present = 0;
    set_name_param(hv, entry);
    return OPT_BADVALUE;
}

}  // namespace

int32_t dudspar(option_parse_request* request, optpair* pair, dbms_vector* vector) {
    const host_vector* hv = module_host();
    if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, "TRACE: Begin routine dudspar");

    if (!pair->driver_table) {
        const int32_t rc = build_dataset_opts(pair);
        if (rc != 0) return rc;
    }
    request->result = 0;
    request->entry_count = DATASET_OPTION_COUNT;
    request->table = pair->driver_table;
    request->pool = pair->pool;
    const int32_t parsed = vector->op<eng_parse_options_fn>(SLOT_ENG_PARSE_OPTIONS)(request, pair->pool);
    if (parsed != 0) return parsed;

    optentry* table = pair->driver_table;
    const int index = request->option_index;

    // An isolation level of its own needs a connection of its own.
    if (index == DS_READ_ISOLATION_LEVEL && request->conn && request->conn->unique_connection != k_unique_connection)
        return DBU_ISOSHARED;

    // Negative row counts would reach the buffer sizing as huge sizes. The
    // value keeps its present mark: the parse fails anyway.
    if ((index == DS_READBUFF || index == DS_INSERTBUFF) && table[index].value &&
        (table[index].value->value.length > k_buffer_rows_max || table[index].value->value.length < 0)) {
        if (request->msg) request->msg->error_word |= OPTMSG_REJECTED;
        set_name_param(hv, table[index]);
        return DBU_BUFFSIZE;
    }

    int32_t rc = check_yes_no(hv, table[DS_BULKLOAD]);
    if (rc == 0) rc = check_yes_no(hv, table[DS_BL_DELETE_DATAFILE]);
    if (rc != 0) return rc;

    optentry& default_dir = table[DS_BL_DEFAULT_DIR];
    if (default_dir.present && (!default_dir.value || default_dir.value->value.length == 0)) {
        default_dir.present = 0;
        set_name_param(hv, default_dir);
        return OPT_BADVALUE;
    }
    return 0;
}
