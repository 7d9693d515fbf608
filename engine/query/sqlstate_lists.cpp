/*
 * Decides from a failed call's diagnostic record whether its table is absent. An SQLSTATE on a
 * fixed list answers at once. A general error (S1000 or HY000) counts only when the driver has
 * known missing-table words and some diagnostic message follows those words with the asked table's
 * name. The probe's list adds 42000 to the prepare's list. The DROP list takes the general states
 * directly, without any message check.
 */
#include "engine/query/sqlstate_lists.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "engine/core/driver_facts.h"
#include "odbclayer/odbc_vector.h"

namespace {

bool member(const char* sqlstate, const char* const* list) {
    if (!sqlstate) return false;
    // A match needs exactly five characters, so "42S02" matches while "42S021" and "42S0" do not;
    // a null state is never a member.
    for (; *list; ++list)
        if (std::strncmp(sqlstate, *list, 5) == 0 && sqlstate[5] == '\0') return true;
    return false;
}

constexpr const char* k_not_found[] = {"S0002", "42S02", "42710", "42809", "45000", "42704", "42P01", nullptr};
constexpr const char* k_probe_absent[] = {"S0002", "42S02", "42710", "42809", "45000",
                                          "42000", "42704", "42P01", nullptr};
constexpr const char* k_general[] = {"S1000", "HY000", nullptr};
constexpr const char* k_drop_as_view[] = {"S0002", "42S02", "42710", "42704", "42809",
                                          "45000", "S1000", "HY000", "42P01", nullptr};

bool same_name(std::string_view a, std::string_view b) {
    // Equal lengths compared without case, so "Orders" matches "ORDERS".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The name after the driver's words in a message, whole: it ends the text
// or is followed by the driver's " (code)" (a name may hold blanks).
bool named_whole(std::string_view rest, std::string_view name) {
    if (rest.size() < name.size() || !same_name(rest.substr(0, name.size()), name)) return false;
    const std::string_view after = rest.substr(name.size());
    // For table "t1", a rest of "t1 (208)" or plain "t1" matches, while "t10" does not.
    return after.empty() || after[0] == '\n' || after[0] == '\r' || after.substr(0, 2) == " (";
}

bool names_the_table(std::string_view message, const char* words, std::string_view table) {
    // Every occurrence of the words is tried, so an earlier mention of some other name does not
    // hide the table.
    for (size_t at = message.find(words); at != std::string_view::npos; at = message.find(words, at + 1)) {
        const std::string_view rest = message.substr(at + std::strlen(words));
        // The table as asked for, or its last part when it was qualified.
        const size_t dot = table.rfind('.');
        // For "dbo.orders", a message naming only "orders" also counts; a name without a dot is
        // tried once.
        if (named_whole(rest, table) || (dot != std::string_view::npos && named_whole(rest, table.substr(dot + 1))))
            return true;
    }
    return false;
}

bool general_error_says_missing(const diag_record& d, const missing_table_question& q) {
    if (!member(d.sqlstate, k_general) || !q.table || q.table_length <= 0) return false;
    const char* words = driver_missing_table_words(q.info);
    if (!words) return false;
    const std::string_view table(q.table, static_cast<size_t>(q.table_length));
    // The joined text (narrow) holds the first diagnostic; the table the others.
    if (d.msg_text && d.msg_length && *d.msg_length > 0) {
        // strnlen stops the view at the first NUL even when the reported length is larger.
        const auto* text = static_cast<const char*>(d.msg_text);
        if (names_the_table(std::string_view(text, strnlen(text, static_cast<size_t>(*d.msg_length))), words, table))
            return true;
    }
    for (int32_t k = 0; k < d.entries_used && k < DIAG_MAX_ENTRIES; ++k) {
        const diag_entry& e = d.entries[k];
        // The entry's length is clamped to its fixed message array, and a non-positive length
        // gives an empty view.
        const size_t n = e.msg_length > 0 ? std::min<size_t>(static_cast<size_t>(e.msg_length), sizeof e.msg_text) : 0;
        if (names_the_table(std::string_view(e.msg_text, n), words, table)) return true;
    }
    return false;
}

}  // namespace

bool sqlstate_table_not_found(const diag_record& d, const missing_table_question& q) {
    return member(d.sqlstate, k_not_found) || general_error_says_missing(d, q);
}
bool sqlstate_probe_absent(const diag_record& d, const missing_table_question& q) {
    return member(d.sqlstate, k_probe_absent) || general_error_says_missing(d, q);
}
bool sqlstate_drop_retry_as_view(const char* sqlstate) { return member(sqlstate, k_drop_as_view); }
