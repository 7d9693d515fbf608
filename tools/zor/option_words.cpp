/*
 * Splits an option text into NAME=value pieces, each remembering where it starts and ends in the
 * text. option_value and without_option both work from that one scan: the first keeps the value of
 * the last piece whose name matches without regard to case, and the second copies the text around
 * every matching piece. Because both use the same scan, a value such as 'a b' or 'it''s' is
 * treated as one piece by both, never as separate words.
 */
#include "tools/zor/option_words.h"

#include <strings.h>

#include <cctype>
#include <vector>

namespace {

// begin is the first byte of the name and end is just past the value or its closing quote;
// trailing blanks are not part of the span.
struct option_span {
    size_t begin = 0, end = 0;
    std::string name, value;
};

// NAME=value pieces of an option text; a word without '=' is a piece too.
std::vector<option_span> scan_options(const std::string& t) {
    std::vector<option_span> out;
    const auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(t[i])) != 0; };
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && space(i)) ++i;
        if (i >= t.size()) break;
        option_span o;
        o.begin = i;
        while (i < t.size() && !space(i) && t[i] != '=') o.name += t[i++];
        size_t j = i;
        while (j < t.size() && space(j)) ++j;
        // Blanks may stand on both sides of '='. A name with no '=' after it still ends at its
        // last byte, so the blanks after it are read again as the gap before the next piece.
        if (j < t.size() && t[j] == '=') {
            i = j + 1;
            while (i < t.size() && space(i)) ++i;
            if (i < t.size() && (t[i] == '\'' || t[i] == '"')) {
                const char q = t[i++];
                while (i < t.size()) {
                    // A doubled quote inside the quotes stands for one quote. For 'it''s' the
                    // value is it's. A quote with no closing partner takes the rest of the text as
                    // its value.
                    if (t[i] == q && i + 1 < t.size() && t[i + 1] == q) {
                        o.value += q;
                        i += 2;
                    } else if (t[i] == q) {
                        ++i;
                        break;
                    } else {
                        o.value += t[i++];
                    }
                }
            } else {
                while (i < t.size() && !space(i)) o.value += t[i++];
            }
        }
        if (o.name.empty() && i == o.begin) ++i;  // a lone '='
        o.end = i;
        out.push_back(std::move(o));
    }
    return out;
}

bool named(const option_span& o, const char* name) { return strcasecmp(o.name.c_str(), name) == 0; }

}  // namespace

bool option_value(const std::string& text, const char* name, std::string* value) {
    bool found = false;
    for (const option_span& o : scan_options(text))
        if (named(o, name)) {
            *value = o.value;
            found = true;  // the last one given counts
        }
    return found;
}

std::string without_option(const std::string& text, const char* name) {
    std::string out;
    size_t at = 0;
    for (const option_span& o : scan_options(text)) {
        if (!named(o, name)) continue;
        // The blanks before a removed piece are kept. For example, without_option("A=1 B=2 C=3",
        // "b") gives "A=1  C=3", with two blanks.
        out.append(text, at, o.begin - at);
        at = o.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

