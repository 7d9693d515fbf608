// Blank-padded counted texts: case-blind equality and ordering under the
// host's case rules, padded compares, trimmed lengths, copies and joins into
// blank-padded or NUL-terminated fields, searches, and number writers.
#pragma once
#include <cstdint>

// 1 when the texts have the same length and are equal ignoring case.
int32_t text_equal_nocase(const char* a, int32_t alen, const char* b, int32_t blen);
// 0, or +/- the 1-based position of the first difference; shorter text blank-padded.
int32_t text_compare_padded_nocase(const char* a, int32_t alen, const char* b, int32_t blen, int32_t flags);
int64_t text_compare_padded(const char* a, int64_t alen, const char* b, int64_t blen);
int64_t text_trimmed_length(const char* text, int64_t len);
int32_t text_trimmed_length_char(const char* text, int32_t len, char ch);
int32_t text_find_char(const char* text, int32_t len, char ch);
int32_t text_find_text(const char* text, int32_t tlen, const char* pat, int32_t plen);
// A negative width w means a destination of -w-1 characters and a NUL.
int32_t text_copy_padded(const char* src, int32_t slen, char* dst, int32_t width);
void text_move_padded(const char* src, int32_t slen, char* dst, int32_t dlen);
// count pairs of (const char* piece, int32_t length) follow; sep < 0: no separator.
int32_t text_join(char* dst, int32_t width, int32_t sep, int32_t count, ...);
int32_t text_remove_chars(char* text, int32_t len, const char* set, int32_t setlen);
void text_justify(char* field, int32_t width, char mode, int32_t* len, int32_t* start);
int32_t text_put_int_right(int32_t value, char* field, int32_t width);
int32_t text_put_int64_right(int64_t value, char* field, int32_t width);
// digits: [1] minus sign, [2] fill character, [3..12] the digits 0 to 9.
int32_t text_put_int(int32_t value, char* buffer, int32_t* len, const char* digits);

// Whole-value comparison of an option or keyword text with a fixed word.
inline bool text_is_word(const char* text, int32_t len, const char* word, int32_t wlen) {
    return text_equal_nocase(text, len, word, wlen) == 1;
}
