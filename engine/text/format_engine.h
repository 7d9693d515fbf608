// Inside the formatter: the parsed conversion, the handlers
// and the conversion table that chooses them.
#pragma once
#include <cstdarg>
#include <cstdint>

// Flag word of a conv_spec.
inline constexpr int32_t CF_SPACE = 0x1000;
inline constexpr int32_t CF_MINUS = 0x2000;
inline constexpr int32_t CF_PLUS = 0x4000;
inline constexpr int32_t CF_ALT = 0x8000;
inline constexpr int32_t CF_ZERO = 0x20000;
inline constexpr int32_t CF_WIDTH = 0x100000;
inline constexpr int32_t CF_WIDTH_ARG = 0x200000;
inline constexpr int32_t CF_WIDTH_POS = 0x400000;
inline constexpr int32_t CF_PREC = 0x1000000;
inline constexpr int32_t CF_PREC_ARG = 0x2000000;
inline constexpr int32_t CF_PREC_POS = 0x4000000;

// Length-modifier codes.
enum conv_modifier : int32_t { MOD_NONE, MOD_HH, MOD_H, MOD_L, MOD_LL, MOD_J, MOD_Z, MOD_T, MOD_BIG_L, MOD_COUNT };

struct conv_spec {
    int64_t consumed;    // characters from after the '%' through the conversion character
    int32_t conversion;  // 0 when there is none
    int32_t flags;
    int64_t width;
    int64_t precision;   // for 'n': the count of characters so far
    int32_t modifier;
    va_list* args;       // the argument cursor
};

// Argument types, by which a handler reads its argument.
enum conv_arg : int32_t {
    ARG_INT = 0, ARG_SCHAR = 1, ARG_SHORT = 2, ARG_LONG = 3, ARG_LLONG = 4, ARG_INTMAX = 5, ARG_SIZE = 6,
    ARG_PTRDIFF = 7, ARG_UINT = 8, ARG_UCHAR = 9, ARG_USHORT = 10, ARG_ULONG = 11, ARG_ULLONG = 12,
    ARG_UINTMAX = 13, ARG_DOUBLE = 14, ARG_LDOUBLE = 15, ARG_CHAR16 = 16, ARG_STRING = 17, ARG_STRING16 = 18,
    ARG_POINTER = 19, ARG_COUNT_INT = 20, ARG_COUNT_SCHAR = 21, ARG_COUNT_SHORT = 22, ARG_COUNT_LONG = 23,
    ARG_COUNT_LLONG = 24, ARG_COUNT_INTMAX = 25, ARG_COUNT_SIZE = 26, ARG_COUNT_PTRDIFF = 27,
};

// Handler flags.
inline constexpr int32_t HF_UPPER = 0x1;
inline constexpr int32_t HF_SIGNED = 0x2;
inline constexpr int32_t HF_OCTAL = 0x4;
inline constexpr int32_t HF_HEX = 0x8;
inline constexpr int32_t HF_EXPONENT = 0x20;
inline constexpr int32_t HF_GENERAL = 0x40;

// (spec, argument type, handler flags, output position, room left, &needed)
// -> 0, TXT_CUTSHORT when the text does not fit (nothing written), or
// another failure. needed receives the length of the handler's text. With
// no room left the output position may be null.
using conv_handler = int32_t (*)(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out,
                                 int64_t room, int64_t* needed);

int32_t conv_integer(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                     int64_t* needed);
int32_t conv_float(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                   int64_t* needed);
int32_t conv_char(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                  int64_t* needed);
int32_t conv_string(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                    int64_t* needed);
int32_t conv_count(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                   int64_t* needed);

struct conv_row {
    int8_t arg_type[MOD_COUNT];  // by length modifier
    conv_handler handler;        // null: not a conversion
    int32_t flags;
};
const conv_row& conv_row_for(unsigned char conversion);

// Fills count bytes with c.
inline void fill_bytes(char* out, char c, int64_t count) {
    for (int64_t i = 0; i < count; ++i) out[i] = c;
}
