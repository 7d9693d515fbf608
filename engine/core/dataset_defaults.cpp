// dudsdflt: after DRAVELLO has parsed a table's data-set options, every
// option the user did not give receives its default.
#include "engine/core/dataset_opts.h"
#include "host/status_codes.h"

int32_t dudsdflt(optpair* pair) {
    if (!pair->driver_table) {
        const int32_t rc = build_dataset_opts(pair);
        if (rc != 0) return rc;
    }
    optentry* table = pair->driver_table;
    const option_row* rows = dataset_rows();
    for (int i = 0; i < DATASET_OPTION_COUNT; ++i) {
        if (table[i].present) continue;
        const int32_t rc = apply_option_default(&table[i], rows[i].dflt, pair->pool, POOL_ZERO);
        if (rc != 0) return rc;
    }
    return 0;
}
