// Host encoding numbers. 20 and 25 are fixed by the interfaces; the others
// are the stand-in host's own choice.
#pragma once
#include <cstdint>

inline constexpr int32_t ENC_LATIN1 = 1;   // ISO-8859-1, a single-byte session
inline constexpr int32_t ENC_ASCII = 2;    // US-ASCII
inline constexpr int32_t ENC_WLATIN1 = 3;  // Windows-1252
inline constexpr int32_t ENC_UTF8 = 20;    // the only session encoding with wide ODBC calls
inline constexpr int32_t ENC_UTF16 = 25;   // UTF-16 little-endian, the text of wide ODBC calls

// The kind of an encoding in the NLS service's encoding facts. Kind 1 is the
// UTF-8 session, the one that needs no transcoder to UTF-8; the others are
// the stand-in host's choice, away from 0 so that a record the facts never
// filled in is of no kind.
inline constexpr int32_t ENC_KIND_UTF8 = 1;
inline constexpr int32_t ENC_KIND_SINGLE_BYTE = 2;
inline constexpr int32_t ENC_KIND_UTF16 = 3;

// The length of text (length bytes of UTF-8) cut to at most limit bytes
// at a whole character: a cut never ends inside one.
inline int64_t whole_utf8_prefix(const char* text, int64_t length, int64_t limit) {
    if (length <= limit) return length;
    int64_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}
