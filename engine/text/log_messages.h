// Writing the texts of a host message object to a stream (null = the host
// log) in the log's encoding: the routine that visits the object and the
// two visitor entries it gives the host.
#pragma once
#include <cstdint>

#include "host/host_message_object.h"

// Flags: MSGV_MARKED, MSGV_PRINTF_ALT, MSGV_CLASS_DIRECTIVE. 0, or X_ABORT
// when the object refuses the visit.
int32_t log_put_message_object(void* stream, host_message_object* mo, uint32_t flags);
// One UTF-16 text with its class; returns 0.
int32_t log_put_message_text16(msg_visitor* visitor, const uint16_t* text16, int64_t units, int32_t cls);
// One byte text in the session encoding; returns 0.
int32_t log_put_message_text(msg_visitor* visitor, const char* bytes, int64_t length);

inline constexpr int64_t LOG_CHUNK_UNITS = 8180;  // UTF-16 units per write
inline constexpr int64_t LOG_PIECE_BYTES = 999;   // bytes per write of a byte text
