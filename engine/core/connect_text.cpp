// Connection strings with ODBC's brace rule.
#include "engine/core/connect_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/option_records.h"

namespace {

// Only a ';' ends a value and only a leading '{' opens a braced one: any
// other character stands as it is, which every driver here reads back
// unchanged, while psqlODBC takes a braced user name with its braces.
bool needs_braces(const char* value, int32_t length) {
    if (length <= 0) return false;
    if (value[0] == '{') return true;
    return std::memchr(value, ';', static_cast<size_t>(length)) != nullptr;
}

bool same_key(const char* a, int32_t alen, const char* b) {
    const auto blen = static_cast<int32_t>(std::strlen(b));
    if (alen != blen) return false;
    for (int32_t i = 0; i < alen; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool secret_key(const char* key, int32_t length) {
    std::string upper(key, static_cast<size_t>(length));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("PWD") != std::string::npos || upper.find("PASSWORD") != std::string::npos ||
           upper.find("SECRET") != std::string::npos || upper.find("TOKEN") != std::string::npos;
}

// One keyword=value pair of a connection string.
struct conn_pair {
    int32_t key_begin, key_end;      // blanks trimmed
    int32_t value_begin, value_end;  // braces kept
};

// The pair that starts at *at; *at moves behind its ';'. false at the end
// of the text or when the text is malformed (*malformed set).
bool next_pair(const char* text, int32_t length, int32_t* at, conn_pair* pair, bool* malformed) {
    int32_t i = *at;
    while (i < length && (text[i] == ';' || text[i] == ' ')) ++i;
    if (i >= length) return false;
    pair->key_begin = i;
    while (i < length && text[i] != '=' && text[i] != ';') ++i;
    pair->key_end = i;
    while (pair->key_end > pair->key_begin && text[pair->key_end - 1] == ' ') --pair->key_end;
    if (i >= length || text[i] == ';') {  // a keyword without a value
        pair->value_begin = pair->value_end = i;
        *at = i;
        return true;
    }
    ++i;
    pair->value_begin = i;
    if (i < length && text[i] == '{') {
        ++i;
        for (;;) {
            if (i >= length) {
                *malformed = true;
                return false;
            }
            if (text[i] == '}') {
                if (i + 1 < length && text[i + 1] == '}') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        pair->value_end = i;
        while (i < length && text[i] != ';') ++i;
    } else {
        while (i < length && text[i] != ';') ++i;
        pair->value_end = i;
    }
    *at = i;
    return true;
}

}  // namespace

void conn_text_add_raw(conn_text* text, const char* part, int32_t length) {
    if (length <= 0) return;
    if (text->length + length > text->capacity - 1) {
        text->cut = true;
        return;
    }
    std::memcpy(text->buffer + text->length, part, static_cast<size_t>(length));
    text->length += length;
    text->buffer[text->length] = '\0';
}

bool conn_value_is_braced(const char* value, int32_t length) {
    if (length < 2 || value[0] != '{' || value[length - 1] != '}') return false;
    for (int32_t i = 1; i < length - 1; ++i) {
        if (value[i] != '}') continue;
        if (i + 1 < length - 1 && value[i + 1] == '}') {
            ++i;
            continue;
        }
        return false;  // a lone '}' inside would end the value early
    }
    return true;
}

void conn_text_add_pair(conn_text* text, const char* key, const char* value, int32_t length, conn_value_form form) {
    if (length < 0) length = 0;
    std::string pair = key;
    pair += '=';
    if (form == conn_value_form::as_completed && conn_value_is_braced(value, length)) {
        pair.append(value, static_cast<size_t>(length));
    } else if (form == conn_value_form::braced || needs_braces(value, length)) {
        pair += '{';
        for (int32_t i = 0; i < length; ++i) {
            pair += value[i];
            if (value[i] == '}') pair += '}';
        }
        pair += '}';
    } else {
        pair.append(value, static_cast<size_t>(length));
    }
    pair += ';';
    conn_text_add_raw(text, pair.data(), static_cast<int32_t>(pair.size()));
}

bool conn_find_value(const char* text, int32_t length, const char* key, const char** value, int32_t* value_length) {
    int32_t at = 0;
    conn_pair pair{};
    bool malformed = false;
    while (next_pair(text, length, &at, &pair, &malformed)) {
        if (same_key(text + pair.key_begin, pair.key_end - pair.key_begin, key)) {
            *value = text + pair.value_begin;
            *value_length = pair.value_end - pair.value_begin;
            return true;
        }
    }
    return false;
}

void conn_mask(const char* text, int32_t length, char* out, int32_t capacity) {
    if (capacity <= 0) return;
    std::string masked;
    int32_t at = 0;
    int32_t copied = 0;  // text up to here is in masked
    conn_pair pair{};
    bool malformed = false;
    while (next_pair(text, length, &at, &pair, &malformed)) {
        if (!secret_key(text + pair.key_begin, pair.key_end - pair.key_begin)) continue;
        if (pair.value_end == pair.value_begin) continue;
        masked.append(text + copied, static_cast<size_t>(pair.value_begin - copied));
        masked += SECRET_MASK;
        copied = pair.value_end;
    }
    if (malformed) {
        // Past the unclosed brace nothing can be told apart from a secret.
        masked.append(text + copied, static_cast<size_t>(std::min(at + 1, length) - copied));
        masked += SECRET_MASK;
    } else if (copied < length) {
        masked.append(text + copied, static_cast<size_t>(length - copied));
    }
    const size_t n = std::min(masked.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, masked.data(), n);
    out[n] = '\0';
}
