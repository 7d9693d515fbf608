// How a TIME column is fetched and turned into the host time, for every
// data source and every read road: as text (SQL_C_CHAR) into an area of
// TIME_TEXT_BYTES, read here. The structure SQL_C_TYPE_TIME cannot carry a
// value outside a day, and drivers answer such values differently: one
// refuses the fetch of the whole row set (22007), so nothing can name the
// value afterwards; the same driver hands -00:00:01 over as 00:00:01, and
// cuts the fractions of TIME(6). The text keeps the value as the data
// source holds it, so a value the host time cannot hold is refused by name.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int32_t TIME_C_TYPE = 1;  // SQL_C_CHAR
// The longest time text any driver here writes ("-838:59:59.000000",
// a date before the time, nine fraction digits) and its terminator.
inline constexpr int32_t TIME_TEXT_BYTES = 40;

// The length of the fetched text in its area (the driver ends it with a
// zero; a full area without one counts whole).
size_t time_text_length(const char* fetched);

// The seconds since midnight of a time text: [date (YYYY-MM-DD) and a blank
// or 'T'] H[H...]:MM[:SS[.fraction of at most nine digits]], blanks after
// it allowed. False for any other text and for a time outside 00:00:00 to
// 24:00:00 (the day's end, which PostgreSQL holds): the host time is a time
// of day, and a longer or negative span read as one would change its value.
bool time_from_text(const char* text, size_t length, double* seconds);

// The text the driver takes back for a bound TIME (an update by set
// position): HH:MM:SS, terminated, in the area; its length.
int64_t time_to_text(unsigned hour, unsigned minute, unsigned second, char* area);
