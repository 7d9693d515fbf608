// Checks of host format texts (DATE9., DOLLAR12.2): parse and
// check against the format's limits, tell date, time and datetime formats,
// tell currency formats.
#pragma once
#include <cstdint>

#include "host/host_formats.h"

// Splits spec into name32 (32 bytes, blank-padded), width and decimals (-1
// when absent), looks the format (kind 70) or informat (73) up with context
// and checks width and decimals against its limits. The effective values
// are the parsed ones with -1 replaced by the format's defaults. 0, or
// FORMAT_REJECTED after the host's message was issued; the outputs are set
// either way.
int32_t format_check(const host_format_text* spec, char* name32, void* context, int16_t* width, int16_t* decimals,
                     int32_t kind, int16_t* effective_width, int16_t* effective_decimals);
// 1 for a date, time or datetime format name (or one beginning "PDJUL"), else 0.
int32_t format_is_datetime(const char* name, int32_t length);
// 1 when the host reports the category "curr" for the format, else 0.
int32_t format_is_currency(const char* name, int32_t length);
