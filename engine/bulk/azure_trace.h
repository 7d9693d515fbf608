// Trace and timing lines of the Azure Synapse load: trace lines under the
// driver trace switch, timing lines in the host log under the bulk-load
// timing switch; both take "SQLSRV" as their first argument.
#pragma once
#include <cstdint>

#include "host/host_services.h"
#include "host/host_vector.h"

template <typename... Args>
void azsyn_trace(const host_vector* hv, const char* format, Args... args) {
    if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, "SQLSRV", args...);
}

template <typename... Args>
void azsyn_trace_calls(const host_vector* hv, const char* format, Args... args) {
    if (host_trace_on(hv, TRACE_ODBC_CALLS)) host_call<svc::trace_printf>(hv, format, "SQLSRV", args...);
}

// A clock read when the timing switch is on; log() prints the seconds since.
struct azsyn_clock {
    const host_vector* hv = nullptr;
    uint64_t at = 0;

    azsyn_clock() = default;
    explicit azsyn_clock(const host_vector* v) : hv(host_trace_on(v, TRACE_BULKLOAD_TIMING) ? v : nullptr) {
        if (hv) host_call<svc::clock_read>(hv, &at);
    }
    void log(const char* format) const {
        if (!hv) return;
        uint64_t now = 0;
        host_call<svc::clock_read>(hv, &now);
        host_call<svc::log_printf>(hv, format, "SQLSRV", host_call<svc::clock_seconds>(hv, &at, &now));
    }
};
