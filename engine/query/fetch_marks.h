// No value is delivered that the driver did not write. Before each fetch a
// mark goes where a driver that writes a value must write: the column's
// indicator word, and for a text the last two bytes of its buffer, which a
// driver writes for a value that fills the buffer (its terminator, or the
// value's own bytes where a driver cuts a text without one). A value whose
// mark is still there after the fetch is read as cut, with nothing of it
// delivered: one driver answers success and a full length for a wide text
// it never wrote, and its buffer still holds the row before.
//
// The text mark is two bytes 0xFF: no byte of UTF-8 text, and as UTF-16
// the noncharacter U+FFFF. Numbers and date and time structures are not
// marked: every driver writes their fixed bytes with the value.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/query/read_columns.h"

struct settings_call;

// An indicator no driver answers (lengths are at least 0; SQL_NULL_DATA is
// -1, SQL_NO_TOTAL -4).
inline constexpr int64_t INDICATOR_UNWRITTEN = INT64_MIN + 0x2A;
inline constexpr unsigned char TEXT_MARK = 0xFF;
inline constexpr int64_t TEXT_MARK_BYTES = 2;

// What the mark of one bound column needs: whether it is marked at all, its
// buffer length, whether the text mark goes at its end (not for binary and
// dates), and the bytes of the terminator a value that fits ends with.
struct fetch_mark {
    bool marked = false;
    bool text = false;
    int8_t terminator = 0;
    int64_t buffer_length = 0;
};
// The mark of a column as du_bindcols bound it.
fetch_mark fetch_mark_of(const settings_call& c, const read_column& col);

inline int64_t text_mark_bytes(const fetch_mark& m) {
    return m.buffer_length < TEXT_MARK_BYTES ? m.buffer_length : TEXT_MARK_BYTES;
}

inline void fetch_mark_set(const fetch_mark& m, int64_t* indicator, char* buffer) {
    *indicator = INDICATOR_UNWRITTEN;
    if (!m.text || !buffer || m.buffer_length < 1) return;
    // Byte by byte: set before every fetch, and a call of memset for two
    // bytes costs more than the bytes.
    char* end = buffer + m.buffer_length;
    end[-1] = static_cast<char>(TEXT_MARK);
    if (m.buffer_length >= TEXT_MARK_BYTES) end[-2] = static_cast<char>(TEXT_MARK);
}

// The indicator as the delivery takes it: INDICATOR_UNWRITTEN when the
// marks show that the driver wrote nothing.
inline int64_t fetch_mark_checked(const fetch_mark& m, int64_t indicator, const char* buffer) {
    if (!m.marked || indicator == INDICATOR_UNWRITTEN) return indicator;
    // A value shorter than the buffer leaves its end alone; a driver that
    // cannot tell the length (SQL_NO_TOTAL) has written what it had.
    if (!m.text || !buffer || indicator < m.buffer_length - m.terminator) return indicator;
    const int64_t n = text_mark_bytes(m);
    for (int64_t k = m.buffer_length - n; k < m.buffer_length; ++k)
        if (static_cast<unsigned char>(buffer[k]) != TEXT_MARK) return indicator;
    return INDICATOR_UNWRITTEN;
}

// The marks of every bound column before the next fetch: of the one row of
// a row-by-row read, or of every row of the row array of a block read.
void fetch_marks_set_row(settings_call& c, const read_columns& cols);
void fetch_marks_set_block(settings_call& c, const read_columns& cols, const stmt_rec* rec);
