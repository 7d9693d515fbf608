// The library's QUOTE_CHAR against the driver's identifier quote: the
// identifier writer writes the quote it is given around every name it
// quotes, so any text but the quote the data source reads as one would let
// a name end early and carry SQL of its own.
#pragma once
#include <cstdint>

#include "host/dravello.h"

struct dbms_info;

// The option's value and the driver's quote are the message's substitution texts.
inline constexpr int32_t DBU_QUOTE_CHAR_REFUSED = static_cast<int32_t>(0x801279E1u);

// 0 when QUOTE_CHAR is not given, is empty (names that need quotes are then
// refused) or is the driver's SQL_IDENTIFIER_QUOTE_CHAR; else
// DBU_QUOTE_CHAR_REFUSED.
int32_t check_quote_char(const conn_block* conn, const dbms_info* info);
