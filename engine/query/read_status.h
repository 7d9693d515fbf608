// Status codes of the table open, the name writers and the SELECT
// preparation, beside the ones host/status_codes.h already names.
#pragma once
#include <cstdint>

#include "host/status_codes.h"

inline constexpr int32_t DBU_PREPARE = static_cast<int32_t>(0x8012781Cu);       // %1 the message, %2 the SQL
inline constexpr int32_t DBU_BCP_DONE = static_cast<int32_t>(0x8012788Eu);
// The table or object does not exist (answered when the open asks for the probe).
inline constexpr int32_t DBU_TABLE_NOT_FOUND = -12345;

// A status as the host's "%.8x" takes it (a 64-bit unsigned argument).
inline uint64_t rc_word(int32_t rc) { return static_cast<uint32_t>(rc); }
