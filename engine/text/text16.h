// UTF-16 texts: length, searches, verification against a set, the length
// without trailing white space, and the text form of a GUID. Lengths count
// 16-bit units; indexes are 0-based, -1 when nothing is found.
#pragma once
#include <cstdint>

// Units before the first 16-bit NUL; 0 for a null pointer.
int64_t text16_length(const uint16_t* text16);
// Index of the first unit that occurs in the set.
int64_t text16_find_any(const uint16_t* text16, int64_t n, const uint16_t* set16, int64_t setn);
// Index of the first unit not in the set; an empty set gives 0 for a non-empty text.
int64_t text16_verify(const uint16_t* text16, int64_t n, const uint16_t* set16, int32_t setn);
// Index of the first occurrence of pat; 0 for an empty pattern.
int64_t text16_index(const uint16_t* text16, int64_t n, const uint16_t* pat16, int64_t m);

// Modes of text16_trimmed_length: what counts as trailing white space.
inline constexpr int32_t TRIM16_BLANK = 0;       // U+0020 only
inline constexpr int32_t TRIM16_SEPARATORS = 2;  // space separators (Zs), U+2028, U+2029
// Any other mode: the Unicode White_Space property.
int64_t text16_trimmed_length(const uint16_t* text16, int64_t n, int32_t mode);

// Writes the 36-unit form 8-4-4-4-12 in upper-case hexadecimal, no terminator; returns 0.
int32_t text16_from_guid(const uint8_t guid[16], uint16_t* out16);
