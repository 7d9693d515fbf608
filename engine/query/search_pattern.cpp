/*
 * Asks the driver for its search-pattern escape through SQLGetInfo, then puts that escape before
 * each wildcard of a name so that a catalog call matches the name literally.
 */
#include "engine/query/search_pattern.h"

#include "host/module_globals.h"
#include "odbclayer/odbc_vector.h"

namespace {
constexpr int32_t INFO_SEARCH_PATTERN_ESCAPE = 14;
}

std::string search_pattern_escape(conn_block* conn) {
    char text[8] = {};
    int16_t length = 0;
    diag_record quiet{};
    const int32_t rc = odbc_call<ov_getinfo_fn>(module_host(), OV_SQLGETINFO, conn, INFO_SEARCH_PATTERN_ESCAPE, text,
                                                static_cast<int32_t>(sizeof text), &length, &quiet);
    // Only success or success with info counts, and a length that fills the whole eight-byte area
    // may be cut short, so it gives no escape.
    if ((rc != 0 && rc != 1) || length <= 0 || length >= static_cast<int16_t>(sizeof text)) return {};
    return std::string(text, static_cast<size_t>(length));
}

std::string escape_search_pattern(const char* name, int32_t length, const std::string& escape) {
    std::string out;
    if (!name || length <= 0) return out;
    out.reserve(static_cast<size_t>(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        const char c = name[i];
        // With escape "\", "a_b" becomes "a\_b"; an escape longer than one character is not itself
        // escaped.
        if (!escape.empty() && (c == '_' || c == '%' || (escape.size() == 1 && c == escape[0]))) out += escape;
        out += c;
    }
    return out;
}
