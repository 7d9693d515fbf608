// Whether a format belongs to the currency category, as the host's FMTINFO
// function reports it.
#include <cstring>

#include "engine/text/format_checks.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"

int32_t format_is_currency(const char* name, int32_t length) {
    if (!name || length <= 0) return 0;
    const host_vector* hv = module_host();
    char function_name[32];
    text_copy_padded("FMTINFO", 7, function_name, static_cast<int32_t>(sizeof function_name));
    void* handle = nullptr;
    if (host_call<svc::find_routine>(hv, function_name, 32, ROUTINE_FUNCTION, hv->task, &handle) < 0 || !handle)
        return 0;
    const host_routine_arg args[2] = {{name, length, ROUTINE_ARG_CHAR}, {"CAT", 3, ROUTINE_ARG_CHAR}};
    char result[128];
    int32_t result_len = 0;
    const int32_t rc = host_call<svc::call_routine>(hv, handle, 2, args, result, static_cast<int32_t>(sizeof result),
                                                    &result_len);
    // The handle goes back whether or not the call worked.
    host_call<svc::release_routine>(hv, handle);
    return rc == 0 && text_equal_nocase(result, result_len, "curr", 4) ? 1 : 0;
}
