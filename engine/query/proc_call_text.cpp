/*
 * Scans call text byte by byte for white space, comments and quoted pieces, changing bytes in
 * place and never the length. proc_text_begins_call decides whether proc_text_normalise runs.
 * normalise steps over quoted pieces with proc_quoted_end and blanks comments and white space.
 * proc_text_plain_call later blanks the braces of an escape call.
 */
#include "engine/query/proc_call_text.h"

namespace {

bool white(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// The end of the comment that opens at p, or p when none opens there.
const char* comment_end(const char* p, const char* end) {
    if (end - p < 2) return p;
    if (p[0] == '-' && p[1] == '-') {
        const char* q = p + 2;
        while (q < end && *q != '\n') ++q;
        return q;
    }
    if (p[0] == '/' && p[1] == '*') {
        for (const char* q = p + 2; q + 1 < end; ++q)
            if (q[0] == '*' && q[1] == '/') return q + 2;
        return end;  // an unclosed comment runs to the end
    }
    return p;
}

const char* skip_white_and_comments(const char* p, const char* end) {
    for (;;) {
        while (p < end && white(*p)) ++p;
        const char* after = comment_end(p, end);
        if (after == p) return p;
        p = after;
    }
}

// word must be upper case, and only ASCII lower case in the text is raised. Nothing after the word
// is checked, so CALLER matches CALL.
bool word_at(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p) {
        if (p >= end) return false;
        const char ch = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        if (ch != *word) return false;
    }
    return true;
}

}  // namespace

const char* proc_quoted_end(const char* p, const char* end) {
    const char quote = *p;
    for (const char* q = p + 1; q < end; ++q) {
        if (*q != quote) continue;
        if (q + 1 < end && q[1] == quote) {
            ++q;
            continue;
        }
        return q + 1;
    }
    return nullptr;
}

bool proc_text_begins_call(const char* text, int32_t length) {
    if (!text || length <= 0) return false;
    const char* end = text + length;
    const char* p = skip_white_and_comments(text, end);
    if (p < end && (*p == '{' || *p == ':')) return true;
    if (!word_at(p, end, "CALL")) return false;
    // CALL must be followed by white space or a comment, so CALLER, or text that ends at CALL, is
    // no call.
    return p + 4 < end && (white(p[4]) || comment_end(p + 4, end) != p + 4);
}

void proc_text_normalise(char* text, int32_t length) {
    if (!text || length <= 0) return;
    char* const end = text + length;
    char* p = text;
    while (p < end) {
        if (*p == '\'' || *p == '"') {
            const char* after = proc_quoted_end(p, end);
            // An unclosed quote protects the rest of the text.
            p = after ? const_cast<char*>(after) : end;
            continue;
        }
        char* after = const_cast<char*>(comment_end(p, end));
        if (after != p) {
            for (; p < after; ++p) *p = ' ';
            continue;
        }
        if (white(*p)) *p = ' ';
        ++p;
    }
    char* last = end - 1;
    while (last > text && *last == ' ') --last;
    // Only one semicolon is blanked, and only when it is the last non-blank character.
    if (*last == ';') *last = ' ';
}

bool proc_text_plain_call(char* text, int32_t length) {
    if (!text || length <= 0) return false;
    char* const end = text + length;
    char* open = text;
    while (open < end && *open == ' ') ++open;
    if (open >= end || *open != '{') return false;
    char* close = end - 1;
    while (close > open && *close == ' ') --close;
    if (*close != '}') return false;
    const char* p = open + 1;
    while (p < close && *p == ' ') ++p;
    // With a return value the routine is a function, which the escape form serves.
    if (!word_at(p, close, "CALL ")) return false;
    *open = ' ';
    *close = ' ';
    return true;
}
