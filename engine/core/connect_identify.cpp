// The connect's one call of the DBMS identification, and the empty record
// of a library that makes no connection.
//
// Until the full identification is part of the engine, the record is made
// here from the answers that connect and the pass-down map need: the
// names and versions, transactions, isolation levels, the identifier quote
// and case, the length limits and the function masks. It is never cached.
#include <cstdlib>
#include <cstring>

#include "engine/core/connect.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }

dbms_info* new_record(conn_block* conn) {
    auto* ctx = static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE));
    auto* pool = static_cast<host_pool*>(conn->vector->slot(SLOT_ENG_POOL));
    auto* info = static_cast<dbms_info*>(pool_alloc(pool, sizeof(dbms_info), POOL_ZERO));
    if (!info) {
        conn->error.native_error = X_ENOMEM;
        return nullptr;
    }
    info->next = ctx->dbms_info_list;
    ctx->dbms_info_list = info;
    return info;
}

// Text answers into a field, terminated; false when the driver failed.
template <size_t N>
bool text_info(conn_block* conn, int32_t type, char (&field)[N], int16_t* length, diag_record* diag) {
    int16_t n = 0;
    const int32_t rc = odbc_call<ov_getinfo_fn>(module_host(), OV_SQLGETINFO, conn, type, field, static_cast<int32_t>(N), &n, diag);
    if (!odbc_ok(rc)) {
        field[0] = '\0';
        return false;
    }
    field[N - 1] = '\0';
    if (length) *length = static_cast<int16_t>(std::strlen(field));
    return true;
}

template <typename T>
T number_info(conn_block* conn, int32_t type, T fallback, diag_record* diag) {
    T value{};
    int16_t n = 0;
    const int32_t rc = odbc_call<ov_getinfo_fn>(module_host(), OV_SQLGETINFO, conn, type, &value, static_cast<int32_t>(sizeof value), &n, diag);
    return odbc_ok(rc) ? value : fallback;
}

// "MM.mm.ssss" as MM + mm / 100, from the digits alone.
double version_of(const char* text) {
    int major = 0, minor = 0, i = 0;
    while (text[i] == ' ') ++i;
    if (text[i] < '0' || text[i] > '9') return -1.0;
    while (text[i] >= '0' && text[i] <= '9') major = major * 10 + (text[i++] - '0');
    if (text[i] == '.') {
        ++i;
        int digits = 0;
        while (text[i] >= '0' && text[i] <= '9' && digits < 2) {
            minor = minor * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 1) minor *= 10;
    }
    return major + minor / 100.0;
}

}  // namespace

dbms_info* new_dbms_info_for_dummy(conn_block* conn) { return new_record(conn); }

dbms_info* conn_identify(conn_block* conn) {
    diag_record diag{};
    diag.msg_text = conn->error.diag_text;
    diag.msg_length = &conn->error.diag_length;
    dbms_info* info = new_record(conn);
    if (!info) return nullptr;
    if (!text_info(conn, 17, info->dbms_name, &info->dbms_name_length, &diag)) {  // SQL_DBMS_NAME
        conn->error.native_error = diag.native_error;
        std::memcpy(conn->error.sqlstate, diag.sqlstate, sizeof conn->error.sqlstate);
        conn->error.kind = ERRKIND_ODBC;
        return nullptr;
    }
    char version[64] = {};
    text_info(conn, 18, version, nullptr, &diag);  // SQL_DBMS_VER
    info->dbms_version = version_of(version);
    text_info(conn, 6, info->driver_name, &info->driver_name_length, &diag);  // SQL_DRIVER_NAME
    char driver_version[64] = {};
    text_info(conn, 7, driver_version, nullptr, &diag);  // SQL_DRIVER_VER
    info->driver_version = version_of(driver_version);
    text_info(conn, 29, info->identifier_quote_char, nullptr, &diag);  // SQL_IDENTIFIER_QUOTE_CHAR
    info->max_concurrent_activities = number_info<int16_t>(conn, 1, 0, &diag);
    info->max_driver_connections = number_info<int16_t>(conn, 0, 0, &diag);
    info->cursor_commit_behavior = number_info<int16_t>(conn, 23, -1, &diag);
    info->cursor_rollback_behavior = number_info<int16_t>(conn, 24, -1, &diag);
    info->identifier_case = number_info<int16_t>(conn, 28, 0, &diag);
    info->max_column_name_len = number_info<int16_t>(conn, 30, -1, &diag);
    info->max_table_name_len = number_info<int16_t>(conn, 35, -1, &diag);
    info->max_columns_in_table = number_info<uint16_t>(conn, 101, 0, &diag);
    info->txn_capable = number_info<int16_t>(conn, 46, -1, &diag);
    info->txn_isolation_option = number_info<int32_t>(conn, 72, -1, &diag);
    info->default_txn_isolation = number_info<int32_t>(conn, 26, 0, &diag);
    info->numeric_functions = number_info<uint32_t>(conn, 49, 0, &diag);
    info->string_functions = number_info<uint32_t>(conn, 50, 0, &diag);
    info->timedate_functions = number_info<uint32_t>(conn, 52, 0, &diag);
    if (std::strncmp(info->dbms_name, "PostgreSQL", 10) == 0) info->dbms_type |= DBMS_POSTGRESQL;
    conn->error.diag_length = 0;
    return info;
}
