// One line on what each LIBNAME and data-set option does, by the option's
// first name, for zor options --list.
#pragma once
#include <string_view>

// The line, or null when zor has none for the name.
const char* option_text(std::string_view name);
