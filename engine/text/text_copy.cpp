// Copies, joins, removal and justification inside blank-padded or
// NUL-terminated fields.
#include <cstdarg>
#include <cstring>

#include "engine/text/text_padded.h"

namespace {

// A negative width names a destination of ~width characters and a NUL.
struct field_room {
    int32_t room;
    bool nul_mode;
};
inline field_room room_of(int32_t width) {
    return width < 0 ? field_room{~width, true} : field_room{width, false};
}

inline void fill_blanks(char* dst, int32_t count) {
    if (count > 0) std::memset(dst, ' ', static_cast<size_t>(count));
}

// memmove that tolerates a null source when nothing is copied.
inline void move_bytes(char* dst, const char* src, int32_t count) {
    if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}

inline int32_t min_count(int32_t want, int32_t room) {
    if (want < 0) want = 0;
    return want < room ? want : room;
}

}  // namespace

int32_t text_copy_padded(const char* src, int32_t slen, char* dst, int32_t width) {
    const field_room f = room_of(width);
    if (!src) {
        if (f.nul_mode) dst[0] = '\0';
        else fill_blanks(dst, width);
        return 0;
    }
    const int32_t n = min_count(slen, f.room);
    move_bytes(dst, src, n);
    if (f.nul_mode) dst[n] = '\0';
    else fill_blanks(dst + n, f.room - n);
    return n;
}

void text_move_padded(const char* src, int32_t slen, char* dst, int32_t dlen) {
    if (dlen <= 0) return;
    const int32_t n = src ? min_count(slen, dlen) : 0;
    move_bytes(dst, src, n);
    fill_blanks(dst + n, dlen - n);
}

int32_t text_join(char* dst, int32_t width, int32_t sep, int32_t count, ...) {
    const field_room f = room_of(width);
    int32_t room = f.room;
    int32_t written = 0;
    va_list pieces;
    va_start(pieces, count);
    for (int32_t i = 0; i < count && room > 0; ++i) {
        const char* piece = va_arg(pieces, const char*);
        const int32_t plen = va_arg(pieces, int32_t);
        const int32_t n = piece ? min_count(plen, room) : 0;
        move_bytes(dst + written, piece, n);
        written += n;
        room -= n;
        if (sep >= 0 && i + 1 < count && room > 0) {
            dst[written++] = static_cast<char>(sep);
            --room;
        }
    }
    va_end(pieces);
    if (f.nul_mode) dst[written] = '\0';
    else fill_blanks(dst + written, room);
    return written;
}

int32_t text_remove_chars(char* text, int32_t len, const char* set, int32_t setlen) {
    const bool nul_mode = len < 0;
    if (nul_mode) len = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (setlen < 0) setlen = set ? static_cast<int32_t>(std::strlen(set)) : 0;
    if (!set) setlen = 0;
    if (len == 0) return 0;
    int32_t kept = len;
    if (setlen > 0) {
        kept = 0;
        for (int32_t i = 0; i < len; ++i)
            if (!std::memchr(set, text[i], static_cast<size_t>(setlen))) text[kept++] = text[i];
    }
    if (nul_mode) text[kept] = '\0';
    else fill_blanks(text + kept, len - kept);
    return kept;
}

void text_justify(char* field, int32_t width, char mode, int32_t* len, int32_t* start) {
    int32_t first = 0;
    while (first < width && field[first] == ' ') ++first;
    const int32_t n = width > 0 ? width - first : 0;
    if (n == 0) {
        if (len) *len = 0;
        if (start) *start = 0;
        return;
    }
    const int32_t s = first;
    int32_t tlen = n;
    while (field[s + tlen - 1] == ' ') --tlen;  // field[s] is not a blank, so this stops
    int64_t shift = 0;
    switch (mode) {
        case 'L': case 'l': shift = -s; break;
        case 'R': case 'r': shift = n - tlen; break;
        case 'C': case 'c': shift = n - ((int64_t{width} + tlen + 1) >> 1); break;
        default: break;
    }
    const int32_t to = static_cast<int32_t>(s + shift);
    if (shift != 0) {
        std::memmove(field + to, field + s, static_cast<size_t>(tlen));
        if (shift > 0) fill_blanks(field + s, to - s);
        else fill_blanks(field + to + tlen, s - to);
    }
    if (len) *len = tlen;
    if (start) *start = to;
}
