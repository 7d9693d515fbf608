/*
 * Routes the engine's driver-connect through SQLDriverConnectW. bind_wide_connect binds an
 * emulation and replaces its connect slot with wide_driver_connect, which widens the narrow
 * connect string, makes the wide call, and narrows the completed string back. When the call does
 * not return plain success, it fills the diagnostic record through the real vector's collect
 * service.
 */
#include "tests/support/wide_connect.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <string>

#include "odbclayer/odbc_vector.h"
#include "platform/emulate/emulating_vector.h"

namespace testenv {
namespace {

std::basic_string<SQLWCHAR> widened(const char* text) {
    std::basic_string<SQLWCHAR> out;
    // The connect strings of the tests are ASCII.
    for (const char* p = text; p && *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

int32_t wide_driver_connect(conn_block* /*conn*/, void* henv, void* hdbc, const char* connect_in, char* connect_out,
                            int32_t out_capacity, int16_t* out_length, int32_t /*completion*/, diag_record* diag) {
    std::basic_string<SQLWCHAR> in = widened(connect_in);
    // At least one unit is allocated, so the buffer is usable even when the caller's capacity is
    // 0.
    std::basic_string<SQLWCHAR> out(static_cast<size_t>(std::max(out_capacity, 1)), 0);
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(static_cast<SQLHDBC>(hdbc), nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()),
                          out.data(), static_cast<SQLSMALLINT>(out.size()), &length, SQL_DRIVER_NOPROMPT);
    if (connect_out && out_capacity > 0) {
        int32_t n = 0;
        // Copying stops at capacity less one, at the returned length, or at a zero unit, and keeps
        // only each unit's low byte; out_length is set only when an output buffer was given.
        for (; n < out_capacity - 1 && n < length && out[static_cast<size_t>(n)]; ++n)
            connect_out[n] = static_cast<char>(out[static_cast<size_t>(n)]);
        connect_out[n] = '\0';
        if (out_length) *out_length = static_cast<int16_t>(n);
    }
    // This also covers SQL_SUCCESS_WITH_INFO, so its warnings reach diag.
    if (rc != SQL_SUCCESS) {
        const auto collect = reinterpret_cast<ov_collect_diag_fn>(emulate::real().slot[OV_COLLECT_DIAG_SERVICE]);
        collect(henv, hdbc, nullptr, 5, diag);
    }
    return rc;
}

}  // namespace

bool bind_wide_connect(const std::string& data_source_name) {
    emulate::answers a;
    a.data_source_name = data_source_name;
    // When bind fails, the slot is not overridden.
    if (emulate::bind(std::move(a)) != 0) return false;
    emulate::override_slot(OV_SQLDRIVERCONNECT, reinterpret_cast<const void*>(&wide_driver_connect));
    return true;
}

void unbind_wide_connect() { emulate::unbind(); }

}  // namespace testenv
