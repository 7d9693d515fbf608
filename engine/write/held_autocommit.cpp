/*
 * Turns autocommit off for one statement's changes when the driver would commit them unreported at
 * the cursor's close, and turns it back on at the close. The held flag in the statement state ties
 * the two calls together, so a second hold or a release without a hold does nothing.
 */
#include "engine/write/held_autocommit.h"

#include "engine/core/driver_facts.h"

namespace {

constexpr int32_t ATTR_AUTOCOMMIT = 102;

}  // namespace

void hold_autocommit(settings_call& c) {
    if (!c.state || (c.state->flags & STATE_AUTOCOMMIT_HELD) ||
        !driver_has(c.info, driver_fact::commits_unreported_at_cursor_close))
        return;
    uint32_t autocommit = 0;
    // A failed read, or any value but 1, leaves autocommit as the driver has it.
    if (!odbc_ok(c.get_conn_attr(ATTR_AUTOCOMMIT, &autocommit)) || autocommit != 1) return;
    if (!odbc_ok(c.set_conn_attr(ATTR_AUTOCOMMIT, 0))) return;
    // Set only after the change succeeded, so a release never turns on an autocommit this code did
    // not turn off.
    c.state->flags |= STATE_AUTOCOMMIT_HELD;
    c.trace("%s: AUTOCOMMIT held OFF for the changes of statement %d, connection %d: they are committed at the "
            "end of output",
            "SQLSRV", c.ctx->statement_number, c.conn->connection_number);
}

void release_autocommit(settings_call& c) {
    if (!c.state || !(c.state->flags & STATE_AUTOCOMMIT_HELD)) return;
    // Cleared before the call, so a failed restore is not tried again.
    c.state->flags &= ~STATE_AUTOCOMMIT_HELD;
    // Its own diagnostics must not replace the commit's, which the close reports.
    diag_record quiet{};
    (void)odbc_call<ov_setconnectattr_fn>(c.hv, OV_SQLSETCONNECTATTR, c.record->hdbc, ATTR_AUTOCOMMIT,
                                          reinterpret_cast<void*>(intptr_t{1}), ODBC_INTEGER_VALUE, &quiet);
}
