// Byte texts: length, searches and verification against a set, the padded
// compare with a chosen pad byte, and decimal digits. Texts travel as a
// pointer and a length in bytes; indexes are 0-based, -1 when nothing is
// found.
#pragma once
#include <cstdint>

// Bytes before the first NUL; 0 for a null pointer.
int64_t text_length(const char* text);
// 1 when every byte equals ch (compared with the unsigned byte values), also for len <= 0.
int32_t text_all_char(int32_t ch, const char* text, int32_t len);
// The first byte of the text, in text order, that occurs in the set; dflt when none does.
char text_first_of_set(const char* text, int32_t len, const char* set, int32_t setlen, char dflt);
// Index of the first byte not in the set; -1 when all are, when len <= 0 or the set is empty.
int32_t text_verify(const char* text, int32_t len, const char* set, int32_t setlen);
// Index of the first occurrence of pat; 0 for an empty pattern.
int32_t text_index(const char* text, int32_t len, const char* pat, int32_t plen);
int64_t text_find_byte(const char* text, int64_t len, char ch);
// 0, or +/- the 1-based position of the first difference, the shorter text
// padded with pad; a null text counts as empty.
int32_t text_compare_padded_char(const char* a, int32_t alen, const char* b, int32_t blen, char pad);
// Decimal digits of value (a leading '-' when negative), no terminator; returns their count (1 to 11).
int32_t text_put_int_digits(int32_t value, char* buffer);
