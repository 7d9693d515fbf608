// The toolkit's NLS service: its standard transcoders between the session
// encoding and UTF-16, the output-size query, and the number service.
// Texts in UTF-16 travel as (units pointer, count of 16-bit units).
#pragma once
#include <cstdint>

#include "host/host_objects.h"

// Roles of the standard transcoders the NLS service keeps. They belong to
// the service: callers convert through them and never release them.
enum nls_transcoder_role : int32_t {
    NLS_TC_TO_UTF16_PREFERRED = 0,    // session encoding -> UTF-16
    NLS_TC_TO_UTF16_DEFAULT = 1,
    NLS_TC_FROM_UTF16_PREFERRED = 2,  // UTF-16 -> session encoding
    NLS_TC_FROM_UTF16_SECOND = 3,
    NLS_TC_FROM_UTF16_THIRD = 4,
};

// Flag word of the number service's double formatter.
inline constexpr uint32_t NUMFMT_GENERAL = 0x1;        // %g
inline constexpr uint32_t NUMFMT_FIXED = 0x2;          // every form but %g and %G
inline constexpr uint32_t NUMFMT_EXP_LOWER = 0x10;     // e, a
inline constexpr uint32_t NUMFMT_EXP_UPPER = 0x20;     // E, A
inline constexpr uint32_t NUMFMT_HEX_UPPER = 0x80;     // A
inline constexpr uint32_t NUMFMT_HEX_LOWER = 0x100;    // a
inline constexpr uint32_t NUMFMT_GENERAL_UPPER = 0x400;  // %G
inline constexpr uint32_t NUMFMT_PLUS = 0x10000;
inline constexpr uint32_t NUMFMT_LEFT = 0x40000;
inline constexpr uint32_t NUMFMT_ZERO = 0x80000;
inline constexpr uint32_t NUMFMT_ALT = 0x100000;
inline constexpr uint32_t NUMFMT_SPACE = 0x200000;
inline constexpr uint32_t NUMFMT_KEEP_ZEROS = 0x400000;  // '#' with %g and %G

struct host_number_service;
struct host_number_service_ops {
    // Writes value into out (capacity in units) as printf would with these
    // flags, width (0 = none) and precision; units = the text's length. With
    // too little room: NLS_NUMBUF_SMALL and units = the length needed.
    int32_t (*format_double)(host_number_service* ns, double value, int32_t width, int32_t precision,
                             uint32_t flags, uint16_t* out, int32_t capacity, int32_t* units);
    // Reads an integer from the front of the text: optional blanks and sign,
    // then digits of the radix (0 = the host's character-code radix, 8);
    // used = the units read. A text without digits fails.
    int32_t (*parse_code)(host_number_service* ns, const uint16_t* text, int32_t units, int32_t radix,
                          int64_t* value, int32_t* used);
    // As parse_code, radix 0 meaning 10.
    int32_t (*parse_integer)(host_number_service* ns, const uint16_t* text, int32_t units, int32_t radix,
                             int64_t* value, int32_t* used);
    // Decimal text of value, at least min_digits digits, in a field of width
    // (0 = the text's own length; NUMFMT_LEFT left-aligns it). With too little
    // room: NLS_NUMBUF_SMALL and units = the length needed.
    int32_t (*format_integer)(host_number_service* ns, int64_t value, int32_t width, int32_t min_digits,
                              uint32_t flags, uint16_t* out, int32_t capacity, int32_t* units);
};
struct host_number_service {
    const host_number_service_ops* ops;
};

struct host_nls_service;
struct host_nls_service_ops {
    host_number_service* (*number_service)(host_nls_service* nls);  // null: none
    host_transcoder* (*standard_transcoder)(host_nls_service* nls, int32_t role);  // null: none in that role
    // Bytes that src (src_bytes of UTF-16) takes in the session encoding;
    // 0, or the status of a text that cannot be converted.
    int32_t (*utf16_output_size)(host_nls_service* nls, const uint16_t* src, int64_t src_bytes,
                                 int64_t* out_bytes);
};
struct host_nls_service {
    const host_nls_service_ops* ops;
};
