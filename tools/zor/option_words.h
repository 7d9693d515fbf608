// NAME=value words of an option text, read the way the engine's option
// parser reads them (a value quoted with ' or ", a doubled quote inside
// standing for one), for the few options zor itself looks at.
#pragma once
#include <string>

// The value of option NAME (case ignored); false when the text does not
// give it. The last one given counts.
bool option_value(const std::string& text, const char* name, std::string* value);
// The text without option NAME.
std::string without_option(const std::string& text, const char* name);
