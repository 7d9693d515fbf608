// Thin calls into the host toolkit: a timed wait on host events, number
// parsing and formatting through the NLS service, and host messages.
#pragma once
#include <cstdint>

#include "host/host_message_object.h"
#include "host/host_objects.h"

// object: a wait object, or null (or the toolkit itself) to have the toolkit
// choose one. timeout_ms -1 = none. 0, TK_TIMEOUT, TXT_NOWAIT or the host's status.
int32_t toolkit_wait(void* object, int32_t count, host_event* const* events, int32_t reserved, uint8_t flags,
                     int32_t timeout_ms);
// Reads an integer from UTF-16 text (mode 0: the character-code radix; any
// other mode: decimal); used = the units read. TXT_NONLS without the service.
int32_t nls_parse_number(const uint16_t* text16, int32_t units, int32_t mode, int32_t* used, int64_t* value);
// Decimal text of value as UTF-16; units (may be null) = the units written.
int32_t nls_format_int(int32_t value, uint16_t* out16, int32_t capacity, int32_t* units);
// Adds a formatted message (UTF-16 format) to a host message object.
int32_t log_object_printf(host_message_object* mo, int32_t level, const uint16_t* format16, int32_t units, ...);
// The host's text of a status; count pairs of (const char* text, int32_t length) fill its substitutions.
int32_t message_object_text(host_status_service* svc, int32_t status, uint16_t* buffer16, int32_t capacity,
                            int32_t* units, int32_t count, ...);
