#include "tests/matrix/expected_differences.h"

namespace matrix {

const std::vector<expected_difference>& expected_differences() {
    static const std::vector<expected_difference> table = {
    };
    return table;
}

bool glob_match(const char* pattern, const std::string& text) {
    // '*' matches any run; everything else itself.
    const char* p = pattern;
    size_t t = 0, star_t = std::string::npos;
    const char* star_p = nullptr;
    while (t < text.size()) {
        if (*p == '*') {
            star_p = p++;
            star_t = t;
        } else if (*p && *p == text[t]) {
            ++p, ++t;
        } else if (star_p) {
            p = star_p + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

bool matches(const expected_difference& e, const difference& d) {
    return glob_match(e.source, d.source) && glob_match(e.type, d.type) && glob_match(e.road, d.road) &&
           glob_match(e.value, d.value);
}

}  // namespace matrix
