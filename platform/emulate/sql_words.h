// The pieces of SQL text the emulations read: words, quoted parts and
// comments, so that a rewrite never looks inside a literal or a name.
#pragma once
#include <cstddef>
#include <string_view>

namespace emulate {

// A letter, a digit or an underscore.
bool word_char(char c);

// w is name, letters compared without case.
bool same_word(std::string_view w, std::string_view name);

// The end of the quoted piece ('...' or "...", doubled quotes inside) or
// comment (-- to the line's end, /* ... */) that starts at i, or i when
// none starts there.
size_t skip_quoted(std::string_view s, size_t i);

}  // namespace emulate
