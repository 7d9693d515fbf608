// Connection strings: building them with ODBC's brace rule, finding a
// keyword's value, and the masked copy that is all anyone may be shown.
//
// conn_text_add_pair(text, "KEY", value, length, form): appends KEY=value;
// to the text. A value holding ';' or beginning with '{' is put in braces
// with every '}' doubled, so a value can never add a keyword, and any other
// value goes as it is (a user's `a}b` or ` x ` reaches the server as given).
// conn_value_form::as_completed lets a value that already is one
// well-formed braced value (as a completed connection string hands it back)
// go in as it stands; conn_value_form::braced puts braces around any value.
// A pair that does not fit whole is left out and marks the text cut: a
// value is never sent in part.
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
enum class conn_value_form { literal, as_completed, braced };
void conn_text_add_pair(conn_text* text, const char* key, const char* value, int32_t length,
                        conn_value_form form = conn_value_form::literal);
bool conn_value_is_braced(const char* value, int32_t length);
bool conn_find_value(const char* text, int32_t length, const char* key, const char** value, int32_t* value_length);
void conn_mask(const char* text, int32_t length, char* out, int32_t capacity);
