/*
 * Checks a command's arguments against its command_shape and prints the one-line refusal. A
 * command calls zor_refused after its own parse refused: --help prints the whole usage and answers
 * EXIT_OK, else the parse's fault, what command_line_fault finds, or a generic line naming the
 * arguments goes through zor_usage_fault, which answers EXIT_USAGE. whole_number and number_fault
 * check and describe counting options.
 */
#include "tools/zor/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/zor/zor_commands.h"
#include "tools/zor/shown_text.h"

namespace {

bool listed(const std::vector<std::string>& names, const std::string& arg) {
    return std::find(names.begin(), names.end(), arg) != names.end();
}

// The options zor itself takes before the command name.
bool zor_option(const std::string& arg) { return arg == "--trace" || arg == "--trace-file" || arg == "--emulate"; }

}  // namespace

// Returns the first fault in argument order, and a valued option takes the next argument whatever
// it is; the counts come last, so "write L T" has 2 of the least 3 and is "too few arguments".
std::string command_line_fault(const command_shape& shape, const std::vector<std::string>& args) {
    const std::string command = shape.command;
    size_t others = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (listed(shape.flags, arg)) continue;
        if (listed(shape.valued, arg)) {
            if (i + 1 >= args.size()) return arg + " needs a value";
            ++i;
            continue;
        }
        if (zor_option(arg))
            return arg + " goes before the command name: zor " + arg + (arg == "--trace" ? "" : " VALUE") + " " +
                   command + " ...";
        if (arg.size() > 1 && arg[0] == '-') return "unknown option '" + arg + "'";
        ++others;
    }
    if (others < shape.least)
        return std::string("too few arguments; it takes ") + shape.arguments;
    if (others > shape.most) return std::string("too many arguments; it takes ") + shape.arguments;
    return {};
}

int zor_usage_fault(const char* command, const std::string& why) {
    // The wrong value is the user's: shown escaped.
    std::fprintf(stderr, "zor %s: %s\nTry 'zor %s --help' for its usage.\n", command, shown_text(why).c_str(), command);
    return EXIT_USAGE;
}

bool whole_number(const std::string& text, long long least, long long* out) {
    // strtoll would skip leading blanks and accept a "+", so those are refused first; ERANGE
    // refuses overflow, a nonzero *end refuses trailing text as in "12abc", and v < least refuses
    // "-1" when least is 0.
    if (text.empty() || text[0] == ' ' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != 0 || v < least) return false;
    *out = v;
    return true;
}

std::string number_fault(const char* option, long long least, const std::string& given) {
    return std::string(option) + " takes a whole number of " + std::to_string(least) + " or more, not '" + given + "'";
}

int zor_refused(const char* usage, const command_shape& shape, const std::vector<std::string>& args,
                const std::string& fault) {
    if (zor_asks_help(args)) {
        std::fputs(usage, stdout);
        return EXIT_OK;
    }
    std::string why = fault.empty() ? command_line_fault(shape, args) : fault;
    // This is reached when the parse refused but the shape sees nothing wrong, as when write is
    // given "" as TABLE.
    if (why.empty()) why = std::string("the arguments are not ") + shape.arguments;
    return zor_usage_fault(shape.command, why);
}
