/*
 * Copies the quoted text of field n of a comma-separated argument list, after an optional "ODBC::"
 * head, into a caller buffer. field_end steps over earlier fields and treats one quoted run per
 * field as opaque, so commas inside it do not split the field; odbc_catalog_arg_state then copies
 * the run and classifies the result.
 */
#include "engine/query/odbc_catalog_arg.h"

#include <cstring>

namespace {

constexpr char PREFIX[] = "ODBC::";
constexpr int32_t PREFIX_LENGTH = 6;

bool is_quote(char c) { return c == '\'' || c == '"'; }

// The end of the field that starts at `at`: its first comma outside quotes,
// or end when it reaches the end of the text (-1 then).
int32_t field_end(const char* text, int32_t at, int32_t end) {
    int32_t i = at;
    while (i < end && text[i] != ',' && !is_quote(text[i])) ++i;
    if (i < end && is_quote(text[i])) {
        const char q = text[i++];
        while (i < end && text[i] != q) ++i;
        if (i < end) ++i;
        while (i < end && text[i] != ',') ++i;
    }
    // A field that runs to the end of the text yields -1, so any n past the last field is absent;
    // for 'a','b' with n = 1 this returns 3 and the copy takes b.
    return i < end ? i : -1;
}

}  // namespace

odbc_arg_state odbc_catalog_arg_state(const char* text, int32_t text_length, char* out, int32_t* length,
                                      int32_t n) {
    // *length carries the limit in and the copied length out; zeroing it and out[0] first leaves
    // an empty field on every absent or unusable return.
    const int32_t limit = *length;
    *length = 0;
    out[0] = '\0';
    if (!text || text_length <= 0 || n < 0) return odbc_arg_state::absent;
    int32_t at = 0;
    // Skips the six prefix bytes and the one byte after them.
    if (text_length >= PREFIX_LENGTH && std::memcmp(text, PREFIX, PREFIX_LENGTH) == 0) at = PREFIX_LENGTH + 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t end = field_end(text, at, text_length);
        if (end < 0) return odbc_arg_state::absent;
        at = end + 1;
    }
    int32_t i = at;
    while (i < text_length && text[i] != ',' && !is_quote(text[i])) ++i;
    if (i >= text_length || !is_quote(text[i])) return odbc_arg_state::absent;
    const char q = text[i];
    const int32_t from = i + 1;
    int32_t to = from;
    while (to < text_length && text[to] != q) ++to;
    if (to >= text_length) return odbc_arg_state::unusable;
    const int32_t count = to - from;
    // A count equal to the limit still fits, because out holds limit + 1 bytes.
    if (count > limit) return odbc_arg_state::unusable;
    std::memcpy(out, text + from, static_cast<size_t>(count));
    out[count] = '\0';
    *length = count;
    return odbc_arg_state::usable;
}

void odbc_catalog_arg(const char* text, int32_t text_length, char* out, int32_t* length, int32_t n) {
    (void)odbc_catalog_arg_state(text, text_length, out, length, n);
}
