#include "tests/matrix/expected_differences.h"

namespace matrix {

const std::vector<expected_difference>& expected_differences() {
    static const std::vector<expected_difference> table = {
        // Empty: every difference the matrix found is mended. A new one goes
        // here with the issue item that mends it, or `apart` when it fails its
        // road, e.g. {"MariaDB", "TIME*", "copy to *", "24:00:00", "34.2", true}.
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

bool glob_any(const char* patterns, const std::string& text) {
    // Alternatives apart by '|'.
    const std::string all = patterns;
    size_t at = 0;
    for (;;) {
        const size_t bar = all.find('|', at);
        if (glob_match(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at).c_str(), text)) return true;
        if (bar == std::string::npos) return false;
        at = bar + 1;
    }
}

bool matches(const expected_difference& e, const difference& d) {
    return glob_any(e.source, d.source) && glob_any(e.type, d.type) && glob_any(e.road, d.road) &&
           glob_any(e.value, d.value);
}

}  // namespace matrix
