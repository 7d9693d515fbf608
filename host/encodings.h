// Host encoding numbers. 20 and 25 are fixed by the interfaces; the others
// are the stand-in host's own choice.
#pragma once
#include <cstdint>

inline constexpr int32_t ENC_LATIN1 = 1;   // ISO-8859-1, a single-byte session
inline constexpr int32_t ENC_ASCII = 2;    // US-ASCII
inline constexpr int32_t ENC_WLATIN1 = 3;  // Windows-1252
inline constexpr int32_t ENC_UTF8 = 20;    // the only session encoding with wide ODBC calls
inline constexpr int32_t ENC_UTF16 = 25;   // UTF-16 little-endian, the text of wide ODBC calls
