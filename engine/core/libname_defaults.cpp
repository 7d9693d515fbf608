// dulibdflt: after DRAVELLO has parsed a library's options, every LIBNAME
// option the user did not give receives its default.
#include "engine/core/libname_opts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/text/text_padded.h"
#include "host/status_codes.h"

namespace {

// DRAVELLO's LIBNAME entry that says whether the library's connection is
// shared.
constexpr int k_dravello_connection_entry = 2;

// RR, S and V hold locks that a connection shared with other librefs
// cannot keep apart.
bool needs_unique_connection(const optentry& read_isolation) {
    return option_is_word(&read_isolation, "RR") || option_is_word(&read_isolation, "S") ||
           option_is_word(&read_isolation, "V");
}

bool connection_is_unique(const optpair* pair) {
    if (!pair->dravello_table || pair->dravello_count <= k_dravello_connection_entry) return false;
    return option_is_word(&pair->dravello_table[k_dravello_connection_entry], "UNIQUE");
}

}  // namespace

int32_t dulibdflt(optpair* pair) {
    if (!pair->driver_table) {
        const int32_t rc = build_libname_opts(pair);
        if (rc != 0) return rc;
    }
    optentry* table = pair->driver_table;
    const optentry& read_isolation = table[LIB_READ_ISOLATION_LEVEL];
    if (read_isolation.present && needs_unique_connection(read_isolation) && !connection_is_unique(pair))
        return DBU_ISOCONN;

    const option_row* rows = libname_rows();
    for (int i = 0; i < LIBNAME_OPTION_COUNT; ++i) {
        if (table[i].present) continue;
        // Zero-filled: an entry without a default keeps an empty value.
        const int32_t rc = apply_option_default(&table[i], rows[i].dflt, pair->pool, POOL_ZERO);
        if (rc != 0) return rc;
    }
    return 0;
}
