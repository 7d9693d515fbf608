// The host's message catalog: the text of every status the system returns,
// and the numbered messages of the message sets. %1, %2 and %3 stand for the
// substitution values.
#pragma once
#include <cstdint>

namespace standin::detail {

// The catalog text of a status, or null when the catalog has none.
const char* status_text(int32_t status);

struct numbered_message {
    int32_t set;
    int32_t number;
    // Pairs of (int32 length, text) that host_put_msg takes after the number.
    int32_t argument_count;
    const char* text;
};
// The numbered message, or null when the catalog has none.
const numbered_message* find_numbered_message(int32_t set, int32_t number);

}  // namespace standin::detail
