// The description of one option as the driver's tables list it: names,
// keywords, value type, flags, default and message number. The LIBNAME and
// data-set tables are arrays of these rows; building a table copies each row
// into its optentry, and the defaulting reads the row's default.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/option_records.h"

// What the defaulting puts into an entry that was not given.
enum class default_kind : uint8_t {
    none,          // an empty value record, no default mark
    marked_empty,  // an empty value record with the default mark
    text,          // a text value with the default mark
    number,        // an integer in the length word, with the default mark
};

struct option_default {
    default_kind kind = default_kind::marked_empty;
    const char* text = nullptr;
    int32_t number = 0;
    int32_t capacity = 0;    // bytes to allocate for the text; 0: its length + 1
    bool present = false;    // the default is also marked present
    bool dbms_copy = false;  // the second copy is made as well
};

constexpr option_default no_default() { return {default_kind::none}; }
constexpr option_default marked_empty() { return {default_kind::marked_empty}; }
constexpr option_default text_default(const char* text) { return {default_kind::text, text}; }
constexpr option_default text_present(const char* text) { return {default_kind::text, text, 0, 0, true}; }
// A default whose DBMS copy is the same text.
constexpr option_default text_with_copy(const char* text) { return {default_kind::text, text, 0, 0, false, true}; }
constexpr option_default empty_text(int32_t capacity) { return {default_kind::text, "", 0, capacity}; }
constexpr option_default number_default(int32_t n) { return {default_kind::number, nullptr, n}; }
constexpr option_default number_present(int32_t n) { return {default_kind::number, nullptr, n, 0, true}; }

inline constexpr int OPT_ROW_KEYWORDS = 7;
inline constexpr int32_t CREDENTIAL = OPT_CREDENTIAL;

struct option_row {
    int number;
    const char* names[OPT_MAX_NAMES];  // primary first; unused places null
    const char* keywords[OPT_ROW_KEYWORDS];
    int32_t type;
    uint32_t flags;
    int32_t credential;
    option_default dflt;
    int32_t msg;              // first of three consecutive host message numbers; 0 none
    int libname_entry = -1;   // data-set rows: the LIBNAME entry of the same option
};

template <int N>
constexpr bool rows_in_order(const option_row (&rows)[N]) {
    for (int i = 0; i < N; ++i)
        if (rows[i].number != i) return false;
    return true;
}

constexpr bool row_named(const option_row& row, std::string_view name) {
    return row.names[0] != nullptr && std::string_view(row.names[0]) == name;
}

// Copies a row's names, keywords, type, flags, credential mark and message
// numbers into its entry.
void apply_option_row(optentry* entry, const option_row& row);

// Puts a row's default into an entry that is not present: a fresh value
// record from the pool, then the default. 0 or X_ENOMEM.
int32_t apply_option_default(optentry* entry, const option_default& dflt, host_pool* pool,
                             uint32_t value_flags);
