#include "odbclayer/server_queries.h"

#include <sqlext.h>

#include <cstring>

#include "records/driver_records.h"
#include "records/option_names.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/raw_odbc.h"

namespace {

constexpr char PREFIX[] = "SQLSRV";
constexpr int32_t SCHEMA_BUFFER = 128;
constexpr int16_t ENGINE_EDITION_AZURE_SYNAPSE = 6;

bool odbc_traced() { return host_trace_on(module_host(), TRACE_ODBC_CALLS); }

template <typename... Args>
void trace(const char* format, Args... args) {
    if (odbc_traced()) host_call<svc::trace_printf>(module_host(), format, PREFIX, args...);
}

void close_and_unbind(SQLHSTMT hstmt) {
    raw_sqlfreestmt(hstmt, SQL_CLOSE, nullptr);
    raw_sqlfreestmt(hstmt, SQL_UNBIND, nullptr);
}

bool ok(int32_t rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Puts the name into the entry's value, making the value when the entry has
// none. The entry is marked present only once its text is there.
int32_t store_default_schema(optentry& entry, host_pool* pool, const char* name, int32_t n) {
    if (!entry.value) {
        // Zero-filled: the option release reads its second copy too.
        auto* value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), POOL_ZERO));
        if (!value) return X_ENOMEM;
        value->last = nullptr;
        entry.value = value;
    }
    auto* text = static_cast<char*>(pool_alloc(pool, n + 1, 0));
    if (!text) return X_ENOMEM;
    entry.present = 1;
    entry.default_mark = 1;
    std::memcpy(text, name, static_cast<size_t>(n));
    text[n] = 0;
    counted_text& slot = entry.value->value;
    slot.length = n;
    slot.capacity = n + 1;
    slot.owner = pool;
    slot.text = text;
    return 0;
}

}  // namespace

int32_t du_gtsch(SQLHSTMT hstmt, optpair* libname_opts, host_pool* pool) {
    trace("%s: du_gtsch: ENTER");
    close_and_unbind(hstmt);

    static char query[] = "SELECT schema_name()";
    int32_t rc = raw_sqlexecdirect(hstmt, reinterpret_cast<SQLCHAR*>(query), 20, nullptr);
    trace("%s: du_gtsch: executing SELECT schema_name() returns %d", rc);

    char name[SCHEMA_BUFFER] = {};
    SQLLEN indicator = 0;
    int32_t status = 0;
    if (ok(rc)) {
        rc = raw_sqlbindcol(hstmt, 1, SQL_C_CHAR, name, sizeof name, &indicator, nullptr);
        trace("%s: du_gtsch: bind col returns %d", rc);
    }
    if (ok(rc)) {
        rc = raw_sqlfetch(hstmt, nullptr);
        trace("%s: du_gtsch: fetch returns %d", rc);
        // A NULL or an unknown length stores nothing, like an empty name.
        if (ok(rc) && indicator > 0) {
            const auto n = static_cast<int32_t>(indicator < SCHEMA_BUFFER ? indicator : SCHEMA_BUFFER - 1);
            name[n] = 0;
            trace("%s: du_gtsch: schema name: %s", name);
            status = store_default_schema(libname_opts->driver_table[LIB_DEFAULT_SCHEMA], pool, name, n);
        }
    }
    close_and_unbind(hstmt);
    const int32_t result = status != 0 ? status : rc;
    trace("%s: du_gtsch: EXIT, rc = %d", result);
    return result;
}

int32_t du_gssv(SQLHSTMT hstmt, uint32_t* dbms_type) {
    close_and_unbind(hstmt);
    static char query[] = "SELECT SERVERPROPERTY('EngineEdition')";
    int32_t rc = raw_sqlexecdirect(hstmt, reinterpret_cast<SQLCHAR*>(query), 38, nullptr);
    if (!ok(rc)) return rc;
    rc = raw_sqlfetch(hstmt, nullptr);
    if (!ok(rc)) return rc;

    SQLSMALLINT edition = 0;
    SQLLEN indicator = 0;
    if (SQLGetData(hstmt, 1, SQL_C_SSHORT, &edition, 0, &indicator) == SQL_SUCCESS && indicator != SQL_NULL_DATA) {
        trace("%s: du_gssv: EngineEdition=%d", static_cast<int>(edition));
        if (edition == ENGINE_EDITION_AZURE_SYNAPSE && dbms_type) *dbms_type |= DBMS_AZURE;
    }
    return raw_sqlfreestmt(hstmt, SQL_CLOSE, nullptr);
}
