// The scripted odbc_vector (scripted_odbc.h).
#include "tests/engine/scripted_odbc.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <utility>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"

namespace scripted {
namespace {

// Everything scripted for one bound vector: a copy of the script, the call log, column bindings by
// number, and the type-info cursor's position.
struct state {
    dbms_script script;
    std::vector<std::string> calls;
    std::map<int32_t, emulate::column_binding> bindings;
    size_t next_row = 0;
    int32_t fetches = 0;
    bool cursor_open = false;
};
// Shared by every function here; bind and unbind both reset it.
state g;

void record(std::string call) { g.calls.push_back(std::move(call)); }

// Fills in the scripted diagnostic and passes rc through, so callers can write return fail(diag,
// rc). The message is copied with its terminator, and the length written counts it.
int32_t fail(diag_record* diag, int32_t rc) {
    if (diag) {
        diag->native_error = SCRIPTED_NATIVE_ERROR;
        std::memcpy(diag->sqlstate, SCRIPTED_SQLSTATE, 6);
        if (diag->msg_text && diag->msg_length) {
            const auto n = static_cast<int32_t>(std::strlen(SCRIPTED_MESSAGE));
            std::memcpy(diag->msg_text, SCRIPTED_MESSAGE, static_cast<size_t>(n) + 1);
            *diag->msg_length = n + 1;
        }
    }
    return rc;
}

// Logs the attribute and its value as an integer and accepts every setting.
int32_t setconnectattr(void*, int32_t attribute, void* value, int32_t, diag_record*) {
    record("SQLSetConnectAttr " + std::to_string(attribute) + "=" +
           std::to_string(reinterpret_cast<intptr_t>(value)));
    return 0;
}

int32_t getinfo(conn_block*, int32_t info_type, void* buffer, int32_t capacity, int16_t* length, diag_record* diag) {
    record("SQLGetInfo " + std::to_string(info_type));
    // An info type absent from the script fails with SQL_ERROR.
    auto it = g.script.info.find(info_type);
    if (it == g.script.info.end()) return fail(diag, SQL_ERROR);
    const info_answer& a = it->second;
    // A scripted return code other than 0 or 1 fails without writing the buffer.
    if (a.rc != 0 && a.rc != 1) return fail(diag, a.rc);
    const int32_t rc = emulate::put_info(a, buffer, capacity, length, diag);
    // When the value is written, the scripted code is returned, so an rc of 1 gives success with
    // info; a failure to write is passed on instead.
    return rc == SQL_SUCCESS ? a.rc : rc;
}

int32_t getfunctions(void*, int32_t function_id, uint16_t* supported, diag_record*) {
    record("SQLGetFunctions " + std::to_string(function_id));
    auto it = g.script.functions.find(function_id);
    *supported = it != g.script.functions.end() && it->second ? SQL_TRUE : SQL_FALSE;
    return 0;
}

// Opens the type cursor at its first row and restarts the fetch count, so fail_fetch_at counts
// fetches from this open.
int32_t gettypeinfo(void*, int32_t data_type, diag_record* diag) {
    record("SQLGetTypeInfo " + std::to_string(data_type));
    if (g.script.gettypeinfo_rc != 0) return fail(diag, g.script.gettypeinfo_rc);
    g.next_row = 0;
    g.fetches = 0;
    g.cursor_open = true;
    return 0;
}

int32_t bindcol(void*, int32_t column, int32_t c_type, void* target, int64_t length, int64_t* indicator,
                diag_record* diag) {
    record("SQLBindCol " + std::to_string(column));
    // The scripted column number fails its bind; any other bind replaces an earlier one for the
    // same column.
    if (column == g.script.fail_bind_column) return fail(diag, SQL_ERROR);
    g.bindings[column] = emulate::column_binding{c_type, target, length, indicator};
    return 0;
}

int32_t fetch(stmt_ctx* ctx, void*, diag_record* diag) {
    record("SQLFetch");
    // Type-info fetches are expected to come without a statement context.
    EXPECT_EQ(ctx, nullptr);
    if (!g.cursor_open) return fail(diag, SQL_ERROR);
    // The count is compared before it is incremented, so fail_fetch_at 0 fails the first fetch. A
    // failing fetch still counts but leaves the row position where it was.
    if (g.fetches++ == g.script.fail_fetch_at) return fail(diag, SQL_ERROR);
    // Rows come in script order, and SQL_NO_DATA follows the last one.
    if (g.next_row >= g.script.types.size()) return SQL_NO_DATA;
    const type_row& r = g.script.types[g.next_row++];
    if (!emulate::put_type_row(g.bindings, r)) ADD_FAILURE() << "a bound column is not in the type list";
    return 0;
}

int32_t freestmt(conn_block*, void*, int32_t option, int32_t, diag_record* diag) {
    record("SQLFreeStmt " + std::to_string(option));
    // SQL_CLOSE closes the cursor even when close_rc makes the call fail, so a later fetch fails.
    if (option == SQL_CLOSE) {
        g.cursor_open = false;
        if (g.script.close_rc != 0) return fail(diag, g.script.close_rc);
    }
    if (option == SQL_UNBIND) g.bindings.clear();
    return 0;
}

int32_t du_gssv(void*, uint32_t* dbms_type) {
    record("du_gssv");
    // The 0x100000 bit is ORed into the caller's DBMS type only when engine_edition is 6;
    // otherwise the type is left as it was.
    if (g.script.engine_edition == 6 && dbms_type) *dbms_type |= 0x100000u;
    return 0;
}

// Any slot without a script records a test failure naming its number and returns X_ENOSUP.
template <int Slot>
int32_t unscripted() {
    ADD_FAILURE() << "the identification called odbc_vector slot " << Slot << ", which has no script";
    return X_ENOSUP;
}

// The fold expression fills every slot from 0 to the last with its own unscripted instance, and
// then the eight scripted slots are overwritten.
template <size_t... S>
odbc_vector make_vector(std::index_sequence<S...>) {
    odbc_vector v{};
    ((v.slot[S] = reinterpret_cast<const void*>(&unscripted<static_cast<int>(S)>)), ...);
    v.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&freestmt);
    v.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&bindcol);
    v.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&fetch);
    v.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&getinfo);
    v.slot[OV_SQLGETTYPEINFO] = reinterpret_cast<const void*>(&gettypeinfo);
    v.slot[OV_SQLGETFUNCTIONS] = reinterpret_cast<const void*>(&getfunctions);
    v.slot[OV_SQLSETCONNECTATTR] = reinterpret_cast<const void*>(&setconnectattr);
    v.slot[OV_DU_GSSV] = reinterpret_cast<const void*>(&du_gssv);
    return v;
}
// Built once at static initialization; bind hands out its address.
const odbc_vector k_vector = make_vector(std::make_index_sequence<ODBC_VECTOR_SLOTS>());

}  // namespace

info_answer text(std::string s) { return info_answer{emulate::text(std::move(s))}; }
info_answer u16(uint32_t n) { return info_answer{emulate::u16(n)}; }
info_answer u32(uint32_t n) { return info_answer{emulate::u32(n)}; }
// Only rc is set, which is enough because getinfo fails on any rc other than 0 or 1 before reading
// a value.
info_answer failing(int32_t rc) {
    info_answer a;
    a.rc = rc;
    return a;
}

type_row type(std::string name, int16_t data_type, std::optional<int32_t> size, std::optional<int16_t> scale) {
    type_row r;
    r.type_name = std::move(name);
    r.data_type = data_type;
    r.column_size = size;
    r.max_scale = scale;
    return r;
}

// A baseline script for identification; tests can edit the result before binding it.
dbms_script source(const std::string& dbms_name, const std::string& dbms_version, const std::string& driver_name,
                   const std::string& dsn) {
    dbms_script s;
    s.info = {
        {SQL_DATA_SOURCE_NAME, text(dsn)},
        {SQL_DRIVER_NAME, text(driver_name)},
        {SQL_DRIVER_VER, text("03.52.0001")},
        {SQL_SERVER_NAME, text("server-1")},
        {SQL_DBMS_NAME, text(dbms_name)},
        {SQL_DBMS_VER, text(dbms_version)},
        {SQL_DATA_SOURCE_READ_ONLY, text("N")},
        {SQL_IDENTIFIER_QUOTE_CHAR, text("\"")},
        {SQL_DRIVER_ODBC_VER, text("03.52")},
        {SQL_MAX_DRIVER_CONNECTIONS, u16(0)},
        {SQL_MAX_CONCURRENT_ACTIVITIES, u16(0)},
        {SQL_CURSOR_COMMIT_BEHAVIOR, u16(SQL_CB_CLOSE)},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, u16(SQL_CB_CLOSE)},
        {SQL_DEFAULT_TXN_ISOLATION, u32(SQL_TXN_READ_COMMITTED)},
        {SQL_IDENTIFIER_CASE, u16(SQL_IC_MIXED)},
        {SQL_LOCK_TYPES, u32(SQL_LCK_NO_CHANGE)},
        {SQL_MAX_COLUMNS_IN_TABLE, u16(1024)},
        {SQL_MAX_COLUMN_NAME_LEN, u16(128)},
        {SQL_MAX_TABLE_NAME_LEN, u16(128)},
        {SQL_SCHEMA_USAGE, u32(0x1F)},
        {SQL_CATALOG_USAGE, u32(0x1F)},
        {SQL_POSITIONED_STATEMENTS, u32(0x7)},
        {SQL_POS_OPERATIONS, u32(0x1F)},
        {SQL_TXN_CAPABLE, u16(SQL_TC_ALL)},
        {SQL_TXN_ISOLATION_OPTION, u32(0xF)},
        {SQL_NUMERIC_FUNCTIONS, u32(0xFFFFFF)},
        {SQL_STRING_FUNCTIONS, u32(0xFFFFFF)},
        {SQL_TIMEDATE_FUNCTIONS, u32(0x1FFFFF)},
        {SQL_CONVERT_TIMESTAMP, u32(0x1)},
        {SQL_CONVERT_DECIMAL, u32(0x3)},
        {SQL_CONVERT_DOUBLE, u32(0x7)},
        {SQL_CONVERT_FLOAT, u32(0xF)},
        {SQL_CONVERT_NUMERIC, u32(0x1F)},
        {SQL_CONVERT_REAL, u32(0x3F)},
    };
    // Only these six functions report as supported; getfunctions answers false for all others.
    for (int32_t f : {SQL_API_SQLEXTENDEDFETCH, SQL_API_SQLSETPOS, SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS,
                      SQL_API_SQLSTATISTICS, SQL_API_SQLPREPARE})
        s.functions[f] = true;
    s.types = {type("char", SQL_CHAR, 8000), type("varchar", SQL_VARCHAR, 8000), type("int", SQL_INTEGER, 10),
               type("timestamp", SQL_TYPE_TIMESTAMP, 26, 6)};
    // Only the first type takes a create parameter, and only the second has literal quotes.
    s.types[0].create_params = "length";
    s.types[1].literal_prefix = "'";
    s.types[1].literal_suffix = "'";
    return s;
}

// State is reset and the script copied before the vector is bound, so no call sees the previous
// test's script or log.
void bind(const dbms_script& script) {
    g = state{};
    g.script = script;
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &k_vector);
}

void unbind() {
    standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
    g = state{};
}

// The live copy, so edits made after bind affect later calls.
dbms_script& current() { return g.script; }

std::vector<std::string> calls_take() {
    std::vector<std::string> out;
    // Swapping hands over the log and leaves it empty for the next take.
    out.swap(g.calls);
    return out;
}

}  // namespace scripted
