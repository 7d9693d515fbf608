// Waits, numbers and messages through the host toolkit.
#include "engine/text/text_toolkit.h"

#include <cstdarg>

#include "engine/text/nls_access.h"
#include "host/status_codes.h"

int32_t toolkit_wait(void* object, int32_t count, host_event* const* events, int32_t reserved, uint8_t flags,
                     int32_t timeout_ms) {
    host_toolkit* tk = module_state().toolkit;
    auto* wo = static_cast<host_wait_object*>(object);
    if (!object || object == tk) {
        wo = tk ? tk->ops->wait_object_for(tk, count, events, 0) : nullptr;
        if (!wo && tk) wo = tk->ops->default_wait_object(tk);
        if (!wo) return TXT_NOWAIT;
    }
    return wo->ops->wait(wo, count, events, reserved, flags, timeout_ms);
}

int32_t nls_parse_number(const uint16_t* text16, int32_t units, int32_t mode, int32_t* used, int64_t* value) {
    host_number_service* ns = toolkit_number_service();
    if (!ns) return TXT_NONLS;
    return mode == 0 ? ns->ops->parse_code(ns, text16, units, 0, value, used)
                     : ns->ops->parse_integer(ns, text16, units, 0, value, used);
}

int32_t nls_format_int(int32_t value, uint16_t* out16, int32_t capacity, int32_t* units) {
    host_number_service* ns = toolkit_number_service();
    if (!ns) return TXT_NONLS;
    int32_t written = 0;
    const int32_t rc = ns->ops->format_integer(ns, value, 0, 1, 0x40000, out16, capacity, &written);
    if (units) *units = written;
    return rc;
}

int32_t log_object_printf(host_message_object* mo, int32_t level, const uint16_t* format16, int32_t units, ...) {
    va_list args;
    va_start(args, units);
    const int32_t rc = mo->ops->print(mo, level, format16, units, args);
    va_end(args);
    return rc;
}

int32_t message_object_text(host_status_service* svc, int32_t status, uint16_t* buffer16, int32_t capacity,
                            int32_t* units, int32_t count, ...) {
    va_list args;
    va_start(args, count);
    const int32_t rc = svc->ops->status_text(svc, status, buffer16, capacity, units, count, args);
    va_end(args);
    return rc;
}
