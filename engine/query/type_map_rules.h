// The host attributes of one described column: kind, DRAVELLO's generic
// type code and number class, the format and its width and decimals.
#pragma once
#include <cstdint>

struct host_type {
    uint8_t kind = 0;          // HOST_KIND_*
    uint8_t generic_type = 0;
    int16_t number_class = 0;  // 16 for the numeric SQL types, else 0
    const char* format = "";   // "" leaves the format name blank
    int16_t format_length = 0;
    int32_t width = 0;
    int32_t decimals = 0;
    bool date_or_time = false; // DRAVELLO re-derives the format once it is stored
};

struct host_type_input {
    int16_t sql_type;
    uint64_t column_size;
    int32_t host_length;    // after the long-value cut of binary and long text
    int32_t host_decimals;
    bool money;
    bool varying;           // the open asks for varying character columns
    bool guid_as_text;      // PRESERVE_GUID=NO
};

// Width and decimals of a NUMERIC or DECIMAL column of precision p and scale s.
void numeric_width(int32_t p, int32_t s, int32_t* width, int32_t* decimals);
host_type map_host_type(const host_type_input& in);
