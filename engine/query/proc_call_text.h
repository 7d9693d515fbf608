// The lexical side of a stored-procedure call's text: what a user types
// around the call form (line ends and tabs, comments, a closing semicolon)
// and the quoted pieces inside it, whose characters never count as syntax.
#pragma once
#include <cstdint>

// True when the text, past white space and comments, begins a call: an
// opening brace, a return-code colon or the word CALL.
bool proc_text_begins_call(const char* text, int32_t length);

// In place, outside quoted pieces: each comment ("--" to the end of its
// line, "/* ... */") and each tab, line end or carriage return becomes
// blanks, and a semicolon that ends the text is blanked too. The call's
// syntax then has blanks as its only white space, and a colon inside a
// comment is no parameter.
void proc_text_normalise(char* text, int32_t length);

// The end of the quoted piece that opens at `p` (a ' or "): the character
// after its closing quote, a doubled quote inside standing for one; null
// when it does not close before `end`.
const char* proc_quoted_end(const char* p, const char* end);

// After the escape form {CALL ...} failed on a driver that runs it as a
// query of the routine: when the text is that form without a return value,
// its braces are blanked (the plain CALL a procedure takes) and true is
// answered.
bool proc_text_plain_call(char* text, int32_t length);
