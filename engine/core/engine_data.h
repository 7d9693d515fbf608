// The engine's identity and limits that engine start writes into the
// dbms_vector and the dbms_limits record. The words belong to DRAVELLO and
// the host; only the values are the driver's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"

// How a word is written: given a value, or bits set or cleared in what
// DRAVELLO left there.
enum class word_write { value, set_bits, clear_bits };

struct engine_word {
    size_t position;  // byte position in the vector
    word_write how;
    uint32_t bits;    // the value, or the bits
};

// Written before the engine_ctx exists (with the limits record), then after
// the encodings are set up, in these orders.
extern const engine_word k_engine_words_early[];
extern const size_t k_engine_words_early_count;
extern const engine_word k_engine_words_late[];
extern const size_t k_engine_words_late_count;

struct limits_word {
    int index;  // 16-bit word of the limits record
    word_write how;
    uint16_t bits;
};
extern const limits_word k_limits_words[];
extern const size_t k_limits_words_count;
inline constexpr int LIMITS_WORD_MAX_TEXT = 38;  // words 38 and 39 hold one 32-bit value
inline constexpr int32_t LIMITS_MAX_TEXT = 2147483647;

inline constexpr size_t BYTE_ENGINE_WORD_5232 = 5232;

// "ESVR", the blank-padded name "SQLSVR" with a NUL after it, its length,
// and the word at 5232.
void write_engine_identity(dbms_vector* vector);
void write_limits(dbms_vector* vector);
void write_engine_words(dbms_vector* vector, const engine_word* words, size_t count);
