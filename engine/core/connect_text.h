// Connection strings: building them with ODBC's brace rule, finding a
// keyword's value, and the masked copy that is all anyone may be shown.
//
// conn_text_add_pair(text, "KEY", value, length): appends KEY=value; to the
// text. A value holding ';', '{', '}', '=' or a blank at either end is put
// in braces with every '}' doubled, so a value can never add a keyword; a
// value that already is one well-formed braced value (as a completed
// connection string hands it back) goes in as it stands. always_braced puts
// braces around any value. A pair that does not fit whole is left out and
// marks the text cut: a value is never sent in part.
//
// conn_find_value(text, length, "KEY", &value, &value_length): the value of
// the first KEY= (keyword case-blind, blanks around it ignored), braces
// kept when the value is braced; false when there is none or the text is
// malformed (an unclosed brace).
//
// conn_mask(text, length, out, capacity): the text with the value of every
// secret keyword (PWD, PASSWORD and the like) replaced by "XXXXXXX",
// terminated within out; a text it cannot take apart is masked whole.
#pragma once
#include <cstdint>

inline constexpr int32_t CONN_TEXT_MAX = 1024;  // bytes of text; buffers hold one more

struct conn_text {
    char* buffer;      // terminated after each append
    int32_t capacity;  // bytes, the terminator included
    int32_t length;
    bool cut;          // a part was left out for want of room
};

void conn_text_add_raw(conn_text* text, const char* part, int32_t length);
void conn_text_add_pair(conn_text* text, const char* key, const char* value, int32_t length,
                        bool always_braced = false);
bool conn_value_is_braced(const char* value, int32_t length);
bool conn_find_value(const char* text, int32_t length, const char* key, const char** value, int32_t* value_length);
void conn_mask(const char* text, int32_t length, char* out, int32_t capacity);
