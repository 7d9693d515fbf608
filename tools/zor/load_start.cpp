#include "tools/zor/load_start.h"

namespace {

// The statuses of the loaders' starts: the Azure Synapse load's (its
// codes from 0x80127991 on; 0x80127990 is a row's byte), the external
// table load's, the bulk copy's, and the toolkit's of the storage sign-in.
struct status_span {
    uint32_t first, last;
};
constexpr status_span k_start_statuses[] = {
    {0x80127991u, 0x801279AAu},  // Azure Synapse load: files, strings, storage, options, sign-in
    {0x801278EAu, 0x801278EAu},  // Azure Synapse load: qxsecure
    {0x801279ADu, 0x801279AFu},  // Azure Synapse load: a storage name, a terminator of BL_OPTIONS, BL_MAXERRORS refused
    {0x8012790Bu, 0x8012790Du},  // external table: pipe with a data file, CREATE EXTERNAL TABLE, the pipe
    {0x80127911u, 0x80127911u},  // either loader: a delimiter that would split the rows
    {0x8012788Du, 0x8012788Du},  // bulk copy: bcp_init or bcp_control
    {0x80127816u, 0x80127816u},  // bulk copy: the columns' binding
    {0x97BFF811u, 0x97BFF814u},  // the storage sign-in
};

}  // namespace

bool load_start_failure(int32_t status) {
    const auto word = static_cast<uint32_t>(status);
    for (const status_span& s : k_start_statuses)
        if (word >= s.first && word <= s.last) return true;
    return false;
}
