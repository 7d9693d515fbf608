// UTF-16 and UTF-8 forms of the stand-in's own texts (message objects,
// status texts). An unpaired surrogate or a bad byte becomes U+FFFD.
#pragma once
#include <cstdint>
#include <string>

namespace standin::detail {

std::string utf8_of(const uint16_t* text16, size_t units);
std::u16string utf16_of(const std::string& utf8);

}  // namespace standin::detail
