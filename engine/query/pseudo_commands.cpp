// The pass-through pseudo-commands: "ODBC::SQLTransact('COMMIT' or
// 'ROLLBACK')" ends the connection's transaction and
// "ODBC::SQLSetConnectOption('AUTOCOMMIT','ON' or 'OFF')" switches
// autocommit. No statement runs for them.
#include <cstring>

#include "records/driver_records.h"
#include "engine/core/settings_call.h"
#include "engine/query/direct_exec.h"
#include "engine/query/odbc_catalog_arg.h"

namespace {

constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t SQL_COMMIT_ = 0;
constexpr int32_t SQL_ROLLBACK_ = 1;
// Six positional arguments are parsed from the command, but only the first two are read.
constexpr int ARG_COUNT = 6;

struct pseudo_args {
    char field[ARG_COUNT][ODBC_ARG_MAX + 1] = {};
    int32_t length[ARG_COUNT] = {};
    // An argument counts as given only when its parsed length is at least one.
    bool present(int n) const { return length[n] >= 1; }
};

bool begins_with(const settings_call& c, const char* arg, const char* keyword) {
    // This is a case-insensitive prefix match over the keyword's length, so "commit" and
    // "COMMITTED" both match COMMIT.
    return host_call<svc::strnicmp>(c.hv, arg, keyword, static_cast<int32_t>(std::strlen(keyword))) == 0;
}

int32_t exit_with(settings_call& c, int32_t status) {
    c.trace("%s: Exit duexec (ODBC::), rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

}  // namespace

int32_t run_pseudo_command(stmt_ctx* ctx, char* text) {
    settings_call c(ctx);
    while (*text == ' ') ++text;
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    pseudo_args a;
    for (int k = 0; k < ARG_COUNT; ++k) {
        a.length[k] = ODBC_ARG_MAX;
        odbc_catalog_arg(text, n, a.field[k], &a.length[k], k);
    }
    // Every rejection hands the whole command text to the host as message parameter 1 and then
    // exits with DBU_PSEUDO_INVALID.
    const auto invalid = [&] {
        host_call<svc::set_msg_params>(c.hv, 1, text, n);
        return exit_with(c, DBU_PSEUDO_INVALID);
    };
    // Without a connection record there is no connection handle for direct_exec_hdbc to give.
    if (!c.record) return invalid();

    const engine_ctx* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    void* hdbc = direct_exec_hdbc(c.record);
    int32_t r;
    // This is a case-sensitive prefix compare over the name's 17 or 25 characters, done after
    // leading blanks are skipped.
    if (std::strncmp(text, "ODBC::SQLTransact", 17) == 0) {
        if (!a.present(0)) return invalid();
        int32_t completion;
        if (begins_with(c, a.field[0], "COMMIT")) completion = SQL_COMMIT_;
        else if (begins_with(c, a.field[0], "ROLLBACK")) completion = SQL_ROLLBACK_;
        else return invalid();
        // The environment handle comes from the engine's private slot and is null when that slot
        // is empty.
        r = odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr, hdbc, completion,
                                     &c.diag);
    } else if (std::strncmp(text, "ODBC::SQLSetConnectOption", 25) == 0) {
        if (!a.present(0) || !begins_with(c, a.field[0], "AUTOCOMMIT") || !a.present(1)) return invalid();
        intptr_t value;
        if (begins_with(c, a.field[1], "ON")) value = 1;
        else if (begins_with(c, a.field[1], "OFF")) value = 0;
        else return invalid();
        // The autocommit value travels in the pointer argument as the integer 1 for ON or 0 for
        // OFF.
        r = odbc_call<ov_setconnectattr_fn>(c.hv, OV_SQLSETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT,
                                            reinterpret_cast<void*>(value), ODBC_INTEGER_VALUE, &c.diag);
        if (host_trace_on(c.hv, TRACE_STATEMENT_LOG))
            host_call<svc::trace_printf>(c.hv, value ? "%s: AUTOCOMMIT turned ON for connection %d."
                                                     : "%s: AUTOCOMMIT turned OFF for connection %d.",
                                         "SQLSRV", c.conn->connection_number);
    } else {
        return invalid();
    }

    // A failed call is first turned into a host status by report(). When that gives 0, the
    // driver's message becomes a parameter and the exit is DBU_PSEUDO_FAILED.
    if (odbc_ok(static_cast<int16_t>(r))) {
        c.trace("%s: Exit duexec (ODBC::), rc = SUCCESS", "SQLSRV");
        return 0;
    }
    const int32_t reported = c.report();
    if (reported != 0) return exit_with(c, reported);
    c.message_as_param();
    return exit_with(c, DBU_PSEUDO_FAILED);
}
