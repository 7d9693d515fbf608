// The conversion table: for each conversion character its handler, the
// handler's flags and the argument type for each length modifier.
#include <array>
#include <cstddef>

#include "engine/text/format_engine.h"

namespace {

//                          none hh  h   l   ll  j   z   t   L
constexpr conv_row k_rows[] = {
    /* 0: none */ {{0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0},
    /* 1: d i  */ {{0, 1, 2, 3, 4, 5, 6, 7, 0}, &conv_integer, HF_SIGNED},
    /* 2: u    */ {{8, 9, 10, 11, 12, 13, 6, 7, 8}, &conv_integer, 0},
    /* 3: o    */ {{8, 9, 10, 11, 12, 13, 6, 7, 8}, &conv_integer, HF_OCTAL},
    /* 4: x    */ {{8, 9, 10, 11, 12, 13, 6, 7, 8}, &conv_integer, HF_HEX},
    /* 5: X    */ {{8, 9, 10, 11, 12, 13, 6, 7, 8}, &conv_integer, HF_HEX | HF_UPPER},
    /* 6: f    */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, 0},
    /* 7: F    */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_UPPER},
    /* 8: e    */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_EXPONENT},
    /* 9: E    */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_EXPONENT | HF_UPPER},
    /* 10: g   */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_GENERAL},
    /* 11: G   */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_GENERAL | HF_UPPER},
    /* 12: a   */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_EXPONENT | HF_HEX},
    /* 13: A   */ {{14, 14, 14, 14, 14, 14, 14, 14, 15}, &conv_float, HF_EXPONENT | HF_HEX | HF_UPPER},
    /* 14: c   */ {{0, 0, 0, 16, 0, 0, 0, 0, 0}, &conv_char, 0},
    /* 15: s   */ {{17, 0, 0, 18, 0, 0, 0, 0, 0}, &conv_string, 0},
    /* 16: p   */ {{19, 19, 19, 19, 19, 19, 19, 19, 19}, &conv_integer, HF_HEX},
    /* 17: P   */ {{19, 19, 19, 19, 19, 19, 19, 19, 19}, &conv_integer, HF_HEX | HF_UPPER},
    /* 18: n   */ {{20, 21, 22, 23, 24, 25, 26, 27, 20}, &conv_count, 0},
};
static_assert(std::size(k_rows) == 19);

constexpr std::array<uint8_t, 256> make_index() {
    std::array<uint8_t, 256> index{};
    const char chars[] = "diuoxXfFeEgGaAcspPn";
    const uint8_t rows[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (std::size_t k = 0; k < sizeof rows; ++k) index[static_cast<unsigned char>(chars[k])] = rows[k];
    return index;
}
constexpr std::array<uint8_t, 256> k_index = make_index();

}  // namespace

const conv_row& conv_row_for(unsigned char conversion) { return k_rows[k_index[conversion]]; }
