// What a refused command line says: one line naming the wrong value, then
// where the usage is, never the whole usage.
#pragma once
#include <string>
#include <vector>

// The arguments a command takes after its name.
struct command_shape {
    const char* command;              // "read"
    std::vector<std::string> flags;   // options without a value
    std::vector<std::string> valued;  // options followed by one value
    size_t least, most;               // how many other arguments
    const char* arguments;            // those arguments as the usage names them
};

// The line that says what is wrong with args for the shape: an unknown
// option, an option without its value, a zor option given after the
// command, too few or too many arguments. Empty when the shape sees nothing.
std::string command_line_fault(const command_shape& shape, const std::vector<std::string>& args);

// "zor COMMAND: WHY" and the hint to COMMAND --help on standard error;
// answers the exit code of a wrong command line.
int zor_usage_fault(const char* command, const std::string& why);

// The value of a counting option: a whole number of at least `least`.
bool whole_number(const std::string& text, long long least, long long* out);

// "--obs takes a whole number of 0 or more, not 'abc'".
std::string number_fault(const char* option, long long least, const std::string& given);

// After a parse that refused args: for --help the usage on standard output
// (answers 0), else the fault or what the shape finds (answers 2).
int zor_refused(const char* usage, const command_shape& shape, const std::vector<std::string>& args,
                const std::string& fault = {});
