#include "engine/core/connection_lost.h"

#include <cstring>

#include "engine/core/lost_sqlstates.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int32_t ATTR_CONNECTION_DEAD = 1209;  // SQL_ATTR_CONNECTION_DEAD
constexpr uint32_t CD_TRUE = 1;                 // SQL_CD_TRUE

}  // namespace

bool connection_lost(const host_vector* hv, void* hdbc, const char* sqlstate) {
    if (sqlstate_says_connection_lost(sqlstate)) return true;
    // A vector without the attribute's service cannot tell.
    // A warning never says the connection is gone: no driver call for it
    // (a warned fetch reports once per row).
    if (sqlstate && sqlstate[0] == '0' && sqlstate[1] == '1') return false;
    if (!hdbc || !hv || !hv->groups[ODBC_SERVICE_GROUP][OV_SQLGETCONNECTATTR + 1]) return false;
    // Its own diagnostics must not replace the failed call's.
    diag_record quiet{};
    uint32_t dead = 0;
    const int32_t rc = odbc_call<ov_getconnectattr_fn>(hv, OV_SQLGETCONNECTATTR, hdbc, ATTR_CONNECTION_DEAD, &dead,
                                                       static_cast<int32_t>(sizeof dead), &quiet);
    return (rc == 0 || rc == 1) && dead == CD_TRUE;
}
