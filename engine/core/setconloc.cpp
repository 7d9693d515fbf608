// setconloc: the connection attributes for the kind of open: driver-manager
// trace, access mode, autocommit and transaction isolation.
#include <string>

#include "engine/core/conn_settings.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/dravello_opts.h"
#include "engine/text/text_padded.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t ATTR_ACCESS_MODE = 101;
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t ATTR_TRACE = 104;
constexpr int32_t ATTR_TRACEFILE = 105;
constexpr int32_t ATTR_TXN_ISOLATION = 108;
constexpr intptr_t MODE_READ_WRITE = 0;
constexpr intptr_t MODE_READ_ONLY = 1;
constexpr int32_t TXN_READ_COMMITTED = 2;
constexpr int32_t TXN_SERIALIZABLE = 8;
// Connection-record flag bits that the connect sets and setconloc advances.
constexpr uint32_t RECORD_ACCESS_ASKED = 0x1;
constexpr uint32_t RECORD_ACCESS_SET = 0x2;
constexpr int SLOT_DUFORC = 543;
using duforc_fn = int32_t (*)(stmt_ctx* ctx);

bool shared_connection(const settings_call& c) {
    const optentry* e = dravello_entry_at(c.libname, DVL_CONNECTION);
    return dravello_is(e, "SHARED") || dravello_is(e, "GLOBAL");
}

bool stable_level(int32_t level) { return level == 4 || level == 8 || level == 16; }

// An isolation option as the steps read it: its entry (null without a
// value), its text and its level (RC when it has no value).
struct isolation_option {
    const optentry* entry = nullptr;
    const char* text = "";
    int32_t length = 0;
    int32_t level = TXN_READ_COMMITTED;
};

isolation_option read_isolation_option(const settings_call& c, int ds_entry, int lib_entry, bool for_read) {
    isolation_option o;
    o.entry = option_pick(c.dataset, ds_entry, c.libname, lib_entry);
    if (o.entry && option_text(o.entry, &o.text, &o.length)) o.level = isolation_value(o.text, o.length, for_read);
    else if (o.entry) o.level = -1;
    return o;
}

void autocommit_on(settings_call& c) {
    uint32_t value = 0;
    if (!odbc_ok(c.get_conn_attr(ATTR_AUTOCOMMIT, &value)) || value != 0) return;
    if (odbc_ok(c.set_conn_attr(ATTR_AUTOCOMMIT, 1)) && host_trace_on(c.hv, TRACE_STATEMENT_LOG))
        host_call<svc::trace_printf>(c.hv, "%s: AUTOCOMMIT turned ON for connection id %d", "SQLSRV",
                                     c.conn->connection_number);
}

void trace_attributes(settings_call& c) {
    const optentry* trace = option_pick(nullptr, NO_ENTRY, c.libname, LIB_TRACE);
    const optentry* file = option_pick(nullptr, NO_ENTRY, c.libname, LIB_TRACEFILE);
    if (!trace && !file) return;
    intptr_t on = 0;
    const char* text = nullptr;
    int32_t length = 0;
    if (file && option_text(file, &text, &length)) {
        (void)c.set_conn_text(ATTR_TRACEFILE, text, length);
        on = 1;
    }
    if (option_is_word(trace, "YES")) on = 1;
    else if (option_is_word(trace, "NO")) on = 0;
    (void)c.set_conn_attr(ATTR_TRACE, on);
}

// A refused isolation that the user asked for: its value and the driver's
// message as substitution texts.
void isolation_refused(settings_call& c, const isolation_option& o) {
    (void)c.report();
    int32_t value_length = o.length;
    host_call<svc::set_msg_params>(c.hv, 3, &value_length, 4, o.text, o.length, c.ctx->error.msg_text,
                                   c.ctx->error.msg_length);
    const std::string text(o.text, static_cast<size_t>(o.length));
    c.trace("%s: Could not set connection's SQL_TXN_ISOLATION to %s", "SQLSRV", text.c_str());
    c.trace_diag();
}

void isolation_set(const settings_call& c, const isolation_option& o) {
    const std::string text(o.text, static_cast<size_t>(o.length));
    c.trace("%s: Set connection's SQL_TXN_ISOLATION to %s", "SQLSRV", text.c_str());
}

int32_t isolation_for_update(settings_call& c) {
    const isolation_option o = read_isolation_option(c, DS_UPDATE_ISOLATION_LEVEL, LIB_UPDATE_ISOLATION_LEVEL, false);
    if (!c.info || c.info->txn_capable == 0) return 0;
    if (!dravello_is(dravello_pick(c.dataset, DVD_UPDATE_LOCK, c.libname, DVL_UPDATE_LOCK), "ROW")) return 0;

    // A new isolation level must not fall on work still pending.
    (void)c.conn->vector->op<duforc_fn>(SLOT_DUFORC)(c.ctx);
    c.clear_diag();
    if (odbc_ok(c.set_conn_attr(ATTR_TXN_ISOLATION, o.level))) {
        isolation_set(c, o);
    } else if (o.level == TXN_READ_COMMITTED && !o.entry) {
        c.trace("%s: Could not set connection's isolation level to RC", "SQLSRV");
        c.trace_diag();
    } else {
        isolation_refused(c, o);
        return DBU_UPDATE_ISOLATION;
    }
    const bool stable_asked = c.ctx->host_record && (c.ctx->host_record->flags & HOSTREC_STABLE_READ);
    return stable_asked && !stable_level(o.level) ? DBU_STABLE_READ : 0;
}

int32_t isolation_for_read(settings_call& c) {
    const isolation_option o = read_isolation_option(c, DS_READ_ISOLATION_LEVEL, LIB_READ_ISOLATION_LEVEL, true);
    if (!c.info || c.info->txn_capable == 0) return 0;
    const bool reread_no = dravello_is(dravello_entry_at(c.libname, DVL_REREAD_OK), "NO");
    const uint32_t open_flags = c.ctx->open_flags;
    if (reread_no && (open_flags & OPEN_STABLE_READ_A) && !o.entry) {
        (void)c.set_conn_attr(ATTR_TXN_ISOLATION, TXN_SERIALIZABLE);
        return 0;
    }
    if (!dravello_is(dravello_pick(c.dataset, DVD_READ_LOCK, c.libname, DVL_READ_LOCK), "ROW")) return 0;

    c.clear_diag();
    if (odbc_ok(c.set_conn_attr(ATTR_TXN_ISOLATION, o.level))) {
        isolation_set(c, o);
        if (o.entry && c.state) c.state->isolation = o.level;
    } else if (o.level == TXN_READ_COMMITTED && !o.entry) {
        c.trace("%s: Could not set connection's isolation level to CS/RC", "SQLSRV");
        c.trace_diag();
    } else {
        isolation_refused(c, o);
        return DBU_READ_ISOLATION;
    }
    const bool stable_asked = c.ctx->host_record && (c.ctx->host_record->flags & HOSTREC_STABLE_READ);
    if (stable_asked && (open_flags & (OPEN_STABLE_READ_A | OPEN_STABLE_READ_B)) && !stable_level(o.level))
        return reread_no ? DBU_STABLE_READ : 0;
    return 0;
}

}  // namespace

int32_t isolation_value(const char* text, int32_t length, bool for_read) {
    if (text_is_word(text, length, "RC", 2)) return TXN_READ_COMMITTED;
    if (text_is_word(text, length, "S", 1)) return TXN_SERIALIZABLE;
    if (text_is_word(text, length, "RR", 2)) return 4;
    if (text_is_word(text, length, "V", 1)) return 16;
    if (for_read && (text_is_word(text, length, "UR", 2) || text_is_word(text, length, "RU", 2))) return 1;
    return -1;
}

int32_t setconloc(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("setconloc");
    if (option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_DUMMY_CONNECT), "YES")) return 0;
    trace_attributes(c);
    if (c.state) c.state->isolation = -1;

    const uint32_t flags = ctx->open_flags;
    if (flags == 0) {
        if (shared_connection(c)) return 0;
        (void)c.set_conn_attr(ATTR_ACCESS_MODE, MODE_READ_WRITE);
        if (!(c.conn->flags & CONN_FLAG_AUTOCOMMIT) && (c.conn->other_flags & CONN_OTHER_UTILITY_AUTOCOMMIT))
            autocommit_on(c);
        if (c.record->flags & RECORD_ACCESS_ASKED) c.record->flags |= RECORD_ACCESS_SET;
        return 0;
    }
    if (flags & OPEN_OUTPUT) return 0;
    if (flags & OPEN_UPDATE_ANY) {
        const int32_t rc = c.set_conn_attr(ATTR_ACCESS_MODE, MODE_READ_WRITE);
        if (c.record->flags & RECORD_ACCESS_ASKED) c.record->flags |= RECORD_ACCESS_SET;
        if (odbc_ok(rc)) {
            c.trace("%s: Set connection's SQL_ACCESS_MODE to READ/WRITE", "SQLSRV");
        } else {
            c.trace("%s: Could not set connection's SQL_ACCESS_MODE to READ/WRITE", "SQLSRV");
            c.trace_diag();
        }
        return isolation_for_update(c);
    }
    if (flags & OPEN_INPUT) {
        const bool shared = shared_connection(c);
        if (!shared) autocommit_on(c);
        if (!shared && !(c.dbms_type() & (DBMS_EXCEL | DBMS_ACCESS))) {
            if (odbc_ok(c.set_conn_attr(ATTR_ACCESS_MODE, MODE_READ_ONLY))) {
                c.trace("%s: Set connection's SQL_ACCESS_MODE to READ ONLY", "SQLSRV");
            } else {
                c.trace("%s: Could not set connection's SQL_ACCESS_MODE to READ ONLY", "SQLSRV");
                c.trace_diag();
            }
        }
        return isolation_for_read(c);
    }
    return 0;
}
