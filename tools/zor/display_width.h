// How many terminal columns UTF-8 text takes: a combining mark none, an East
// Asian wide or full-width character two, any other character one.
#pragma once
#include <cstddef>
#include <string_view>

size_t display_width(std::string_view utf8);
