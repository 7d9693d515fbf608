// Records of the host's format services: a format text as the host
// hands it over, the limits a format look-up gives, and the arguments of a
// call to a host function.
#pragma once
#include <cstddef>
#include <cstdint>

// A format text such as "DOLLAR12.2": name, width, point, decimals.
struct host_format_text {
    const char* text;
    int32_t length;
    int32_t reserved;
};
static_assert(sizeof(host_format_text) == 16);

// Kinds of a routine look-up.
inline constexpr int32_t ROUTINE_FORMAT = 70;
inline constexpr int32_t ROUTINE_INFORMAT = 73;
inline constexpr int32_t ROUTINE_FUNCTION = 85;

// What a look-up of kind 70 or 73 fills: the format's handle and limits.
struct format_routine_info {
    int32_t handle;
    int16_t min_width;
    int16_t max_width;
    int16_t default_width;
    int16_t min_decimals;
    int16_t max_decimals;
    int16_t default_decimals;
    uint32_t flags;
};
static_assert(offsetof(format_routine_info, min_width) == 4);
static_assert(offsetof(format_routine_info, flags) == 16);
static_assert(sizeof(format_routine_info) == 20);
inline constexpr uint32_t FORMAT_DECIMALS_ANY = 0x200;  // decimals need not be smaller than the width

// One argument of a host function call; kind 1 = character.
struct host_routine_arg {
    const char* text;
    int32_t length;
    int32_t kind;
};
static_assert(sizeof(host_routine_arg) == 16);
inline constexpr int32_t ROUTINE_ARG_CHAR = 1;
