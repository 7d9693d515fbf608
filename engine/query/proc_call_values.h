// The texts a procedure call's parameters travel as: the character count
// of a text, the cut at a whole character, the ISO text of a date, time or
// datetime as the engine's one ISO reader reads it, and what an output's
// date text says of the value the driver could not hand over.
#pragma once
#include <cstdint>
#include <string>

#include "engine/query/proc_call.h"

// Characters of the text: UTF-8 characters in a UTF-8 session, else bytes.
int64_t proc_text_characters(bool utf8, const char* text, int64_t length);
// The bytes of its first `characters` characters (never part of one).
int64_t proc_text_prefix(bool utf8, const char* text, int64_t length, int64_t characters);
// The longest whole-character prefix of the text's first `limit` bytes (the
// bytes after them may be unknown).
int64_t proc_text_whole(bool utf8, const char* text, int64_t length, int64_t limit);

// The text of a date, time or timestamp input as the ISO reader reads it,
// written the one way every data source here reads: YYYY-MM-DD (a year
// before 1 as "YYYY-MM-DD BC", PostgreSQL's form), HH:MM:SS with the
// fraction given (to the nanosecond the reader keeps), the two joined by a
// blank (the 'T' form keeps its time). False, and nothing written, for a
// text the reader does not read (20210304, infinity): it goes as given.
bool proc_iso_input(sp_form form, const char* text, int64_t length, std::string* out);

// An output date, time or timestamp text with a month or day of 00: the
// driver's stand-in for a value it could not convert (psqlODBC's years past
// 9999 and infinities) or a zero date, which is no date.
bool proc_iso_output_part_zero(sp_form form, const char* text, int64_t length);
