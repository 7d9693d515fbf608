/*
 * Prints the argument line of a text that the call wrote into a caller's buffer, sized by the
 * reported length but never read past the buffer's capacity.
 */
#include "odbclayer/trace_returned_text.h"

#include <algorithm>

#include "odbclayer/trace_frame.h"

namespace {
int clamp_to_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT32_MAX)); }
}  // namespace

void trc_arg_returned_text(const char* text, int64_t length, int64_t capacity) {
    if (!text) return trc_arg_text_null();
    if (!odbc_trace_on()) return;
    trace_print("             0x%.*x [%8lld] \"%*.*s\"", 16, trace_address(text), static_cast<long long>(length),
                clamp_to_int(length), clamp_to_int(std::min(length, capacity)), text);
}
