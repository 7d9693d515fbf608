// Named faults that tests set: the service that owns the name answers the
// status given instead of doing its work.
#include <map>
#include <mutex>

#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::map<std::string, int32_t> g_faults;

int32_t fault_status_service(const char* name) { return name ? fault_status(name) : 0; }

}  // namespace

void faults_start() {
    faults_clear();
    serve<svc::standin_fault_status>(&fault_status_service);
}

}  // namespace detail

void fault_set(const std::string& name, int32_t status) {
    std::lock_guard lock(detail::g_mutex);
    if (status == 0) detail::g_faults.erase(name);
    else detail::g_faults[name] = status;
}

void faults_clear() {
    std::lock_guard lock(detail::g_mutex);
    detail::g_faults.clear();
}

int32_t fault_status(const std::string& name) {
    std::lock_guard lock(detail::g_mutex);
    auto it = detail::g_faults.find(name);
    return it == detail::g_faults.end() ? 0 : it->second;
}

}  // namespace standin
