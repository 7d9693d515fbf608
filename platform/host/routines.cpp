// Format and informat look-up (host_find_routine): the routines this host
// knows, with their handles and width and decimal limits. Names compare
// case-blind; the fault "find_routine:<NAME>" makes a look-up fail.
#include <cctype>
#include <string>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

struct routine_row {
    const char* name;
    int32_t kind;
    host_routine_info info;
};

constexpr routine_row k_routines[] = {
    {"YYMMDD", ROUTINE_FORMAT, {70001, 2, 10, 8, 0, 0, 0, 0}},
    {"YYMMDDN", ROUTINE_FORMAT, {70002, 2, 8, 6, 0, 0, 0, 0}},
};

// The name as given: up to capacity bytes, ended by a NUL or blanks, upper case.
std::string routine_name(const char* name, int32_t capacity) {
    std::string out;
    for (int32_t i = 0; name && i < capacity && name[i] != 0; ++i)
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

int32_t find_routine_service(const char* name, int32_t name_capacity, int32_t kind, void* /*task*/,
                             host_routine_info* out) {
    if (!name || name_capacity <= 0 || !out) return HOST_EBADARG;
    const std::string wanted = routine_name(name, name_capacity);
    if (int32_t rc = fault_status("find_routine:" + wanted); rc != 0) return rc;
    for (const routine_row& row : k_routines)
        if (row.kind == kind && wanted == row.name) {
            *out = row.info;
            return 0;
        }
    return HOST_ENOTFOUND;
}

}  // namespace

void routines_start() { serve<svc::find_routine>(&find_routine_service); }

}  // namespace standin::detail
