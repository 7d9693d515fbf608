/*
 * Holds the tables of vector words and limits-record words that engine start writes, and the
 * writers that apply them. Each entry either replaces a word or sets or clears bits in the value
 * already there, through one shared apply step. write_limits works on 16-bit words of the limits
 * record and write_engine_words on 32-bit words at byte positions. write_engine_identity fills the
 * fixed identity fields.
 */
#include "engine/core/engine_data.h"

#include <cstring>
#include <iterator>

namespace {

using enum word_write;

constexpr char ENGINE_CODE[4] = {'E', 'S', 'V', 'R'};
constexpr char ENGINE_NAME[] = "SQLSVR";
constexpr size_t ENGINE_NAME_FIELD = 16;

// A how outside the three cases falls through the switch and keeps the old word. Example: old 0x0F
// with clear_bits 0x05 gives 0x0A.
template <typename T>
T apply(T old, word_write how, T bits) {
    switch (how) {
    case value: return bits;
    case set_bits: return static_cast<T>(old | bits);
    case clear_bits: return static_cast<T>(old & ~bits);
    }
    return old;
}

}  // namespace

const engine_word k_engine_words_early[] = {
    {2688, value, 0},    {2692, value, 1024}, {2696, value, 0}, {2700, value, 1024}, {2632, value, 1},
    {2644, value, 1024}, {2768, value, 2},    {2764, set_bits, 0x1}, {2704, value, 21},
};
const size_t k_engine_words_early_count = std::size(k_engine_words_early);

const engine_word k_engine_words_late[] = {
    {2748, value, 0xFFFFFFFFu}, {2752, value, 0xFFFFFFFFu}, {2820, value, 3},
    {2784, set_bits, 0x1},      {2724, set_bits, 0x821},    {2728, set_bits, 0x8BB},
    {2792, set_bits, 0x13},     {2796, clear_bits, 0x40000000u}, {2800, clear_bits, 0x408},
    {2816, clear_bits, 0x5},    {2808, clear_bits, 0x400},  {2824, set_bits, 0x20},
    {2732, value, 2},           {2736, value, 32},          {2664, value, 26352},
    {2668, value, 20400},       {2680, value, 26352},       {2684, value, 20400},
    {2856, value, 1},
};
const size_t k_engine_words_late_count = std::size(k_engine_words_late);

const limits_word k_limits_words[] = {
    {0, value, 2135}, {1, value, 31},          {2, value, 1},     {4, value, 92},    {5, value, 21},
    {6, value, 23},   {7, value, 16643},       {9, value, 5},     {10, set_bits, 0x20}, {12, value, 255},
    {13, value, 0},   {14, value, 2},          {15, value, 1},    {18, set_bits, 0x0A00}, {19, value, 100},
    {20, value, 256}, {21, value, 200},        {23, value, 2000}, {24, value, 1},
};
const size_t k_limits_words_count = std::size(k_limits_words);

void write_engine_identity(dbms_vector* vector) {
    std::memcpy(vector->bytes + BYTE_ENGINE_CODE, ENGINE_CODE, sizeof ENGINE_CODE);
    char* name = reinterpret_cast<char*>(vector->bytes + BYTE_ENGINE_NAME);
    // The field is blank-filled first so the bytes past the six-letter name are spaces; the NUL
    // then lands at byte 6, just after the name.
    std::memset(name, ' ', ENGINE_NAME_FIELD);
    std::memcpy(name, ENGINE_NAME, sizeof ENGINE_NAME - 1);
    name[sizeof ENGINE_NAME - 1] = 0;
    vector->set_word32(BYTE_ENGINE_NAME_LENGTH, static_cast<int32_t>(sizeof ENGINE_NAME - 1));
    vector->set_word32(BYTE_ENGINE_WORD_5232, 0);
}

void write_limits(dbms_vector* vector) {
    auto* limits = static_cast<dbms_limits*>(vector->slot(SLOT_ENG_LIMITS));
    for (const limits_word& w : k_limits_words)
        limits->word[w.index] = static_cast<int16_t>(
            apply<uint16_t>(static_cast<uint16_t>(limits->word[w.index]), w.how, w.bits));
    // Words 38 and 39 are overwritten after the table with one 32-bit value copied byte for byte,
    // so how it splits across the two words follows the machine's byte order.
    std::memcpy(&limits->word[LIMITS_WORD_MAX_TEXT], &LIMITS_MAX_TEXT, sizeof LIMITS_MAX_TEXT);
}

void write_engine_words(dbms_vector* vector, const engine_word* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const engine_word& w = words[i];
        // Every entry reads the current word first, even a plain value, because apply needs the
        // old word for set and clear.
        const auto old = static_cast<uint32_t>(vector->word32(w.position));
        vector->set_word32(w.position, static_cast<int32_t>(apply<uint32_t>(old, w.how, w.bits)));
    }
}
