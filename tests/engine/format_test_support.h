// Running the formatter the way its callers do (a variadic front), into a
// buffer of exactly the room given, so that a write past the room shows
// under the sanitizers; unwritten bytes keep a sentinel.
#pragma once
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/text_format.h"

namespace text_test {

inline constexpr char k_unwritten = '\x7F';

struct formatted {
    std::string written;  // the room's bytes, trailing unwritten bytes dropped
    int64_t length;
    int32_t rc;
    std::string room_bytes;  // all of the room
};

inline formatted vformat_into(int64_t room, const char* format, va_list args) {
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(room > 0 ? room : 0)]);
    if (room > 0) std::memset(block.get(), k_unwritten, static_cast<size_t>(room));
    formatted f{};
    f.length = -1;
    f.rc = text_vformat(format, block.get(), room, &f.length, args);
    f.room_bytes.assign(block.get(), static_cast<size_t>(room > 0 ? room : 0));
    f.written = f.room_bytes;
    while (!f.written.empty() && f.written.back() == k_unwritten) f.written.pop_back();
    return f;
}

inline formatted format_into(int64_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatted f = vformat_into(room, format, args);
    va_end(args);
    return f;
}

// A formatted output in its pieces: literal text, or a conversion that is
// written whole or not at all.
struct piece {
    std::string text;
    bool conversion;
};

// The bytes that must be written for a room: text while it fits, then
// whole conversions, nothing after the first thing that did not fit.
inline std::string expected_prefix(const std::vector<piece>& pieces, int64_t room) {
    std::string out;
    for (const piece& p : pieces) {
        const int64_t left = room - static_cast<int64_t>(out.size());
        if (static_cast<int64_t>(p.text.size()) <= left) {
            out += p.text;
            continue;
        }
        if (!p.conversion) out += p.text.substr(0, static_cast<size_t>(left));
        break;
    }
    return out;
}

}  // namespace text_test
