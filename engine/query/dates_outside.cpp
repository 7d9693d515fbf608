/*
 * Keeps per-column counts of values read as missing or otherwise noteworthy, and turns one open's
 * counts into host-log warnings. Two process-wide maps share one mutex: one maps a threaded read's
 * alias record to the open's column, the other holds a count per column address and kind. The note
 * functions add one under the lock, the alias ones after resolving the alias, so an alias must be
 * registered before its reads count. report_dates_outside takes out every count of the given
 * table's columns and logs them after releasing the lock.
 */
#include "engine/query/dates_outside.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

// Allocated with new and never deleted, so no destructor runs for the map when the module's
// statics are torn down.
std::map<const void*, const table_column*>& aliases() {
    static auto* m = new std::map<const void*, const table_column*>;
    return *m;
}

// What a value read as missing was.
// An ambiguous one is no missing value: a timestamp the driver also hands
// over for 'infinity', delivered as itself and counted apart.
enum class missing_kind : int {
    date_outside = 0,
    not_finite = 1,
    date_ambiguous = 2,
    no_number = 3,
    no_date = 4,
    no_datetime = 5,
    no_time = 6,
    blob_literal = 7,
    fraction_rounded = 8,
};
// Every kind, in the order the report looks each one up for a column, which sets the order of a
// column's warnings.
constexpr missing_kind k_kinds[] = {missing_kind::date_outside, missing_kind::not_finite, missing_kind::date_ambiguous,
                                    missing_kind::no_number,    missing_kind::no_date,    missing_kind::no_datetime,
                                    missing_kind::no_time,      missing_kind::blob_literal, missing_kind::fraction_rounded};

// Time, and any value not listed, fall to no_time.
missing_kind kind_of(no_value what) {
    switch (what) {
        case no_value::number: return missing_kind::no_number;
        case no_value::date: return missing_kind::no_date;
        case no_value::datetime: return missing_kind::no_datetime;
        default: return missing_kind::no_time;
    }
}

// "1 value that is no date", "3 values that are no dates".
std::string counted(int64_t count, const char* noun) {
    const bool one = count == 1;
    return std::to_string(count) + (one ? " value that is no " : " values that are no ") + noun + (one ? "" : "s");
}
using count_key = std::pair<const table_column*, missing_kind>;

std::mutex g_lock;
std::map<count_key, int64_t>& counts() {
    static auto* m = new std::map<count_key, int64_t>;  // lives as long as the module
    return *m;
}

// An alias never registered, or already dropped, finds no column and its count is lost.
void count_alias(const void* alias, missing_kind kind) {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = aliases().find(alias);
    if (it != aliases().end()) ++counts()[{it->second, kind}];
}

void count(const table_column* column, missing_kind kind) {
    if (!column) return;
    const std::lock_guard<std::mutex> hold(g_lock);
    ++counts()[{column, kind}];
}

}  // namespace

void date_column_alias(const void* alias, const table_column* column) {
    const std::lock_guard<std::mutex> hold(g_lock);
    // Registering the same alias again points it at the new column.
    aliases()[alias] = column;
}

void date_column_alias_drop(const void* alias) {
    const std::lock_guard<std::mutex> hold(g_lock);
    // Counts already made through the alias stay under the open's column and are reported at its
    // close.
    aliases().erase(alias);
}

void note_date_outside_alias(const void* alias) { count_alias(alias, missing_kind::date_outside); }
void note_number_not_finite_alias(const void* alias) { count_alias(alias, missing_kind::not_finite); }
void note_date_ambiguous_alias(const void* alias) { count_alias(alias, missing_kind::date_ambiguous); }

const table_column* date_column_of_alias(const void* alias) {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = aliases().find(alias);
    return it == aliases().end() ? nullptr : it->second;
}

void note_no_value(const table_column* column, no_value what) { count(column, kind_of(what)); }
void note_no_value_alias(const void* alias, no_value what) { count_alias(alias, kind_of(what)); }
void note_blob_literal(const table_column* column) { count(column, missing_kind::blob_literal); }
void note_fraction_rounded(const table_column* column) { count(column, missing_kind::fraction_rounded); }
void note_fraction_rounded_alias(const void* alias) { count_alias(alias, missing_kind::fraction_rounded); }

void note_date_outside(const table_column* column) { count(column, missing_kind::date_outside); }
void note_number_not_finite(const table_column* column) { count(column, missing_kind::not_finite); }
void note_date_ambiguous(const table_column* column) { count(column, missing_kind::date_ambiguous); }

void report_dates_outside(const host_vector* hv, const stmt_ctx* ctx) {
    const table_desc* table = ctx ? ctx->table : nullptr;
    if (!table || !table->columns) return;
    std::vector<std::pair<count_key, int64_t>> found;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (counts().empty()) return;
        // Only columns 0 to described_count-1 of this table are looked up, so counts of other
        // tables' columns stay in the map.
        for (int32_t i = 0; i < table->described_count; ++i) {
            for (const missing_kind kind : k_kinds) {
                const auto it = counts().find({&table->columns[i], kind});
                if (it == counts().end()) continue;
                found.emplace_back(*it);
                // Erased as it is copied, so each count is reported once.
                counts().erase(it);
            }
        }
    }
    // Without a host vector the counts taken above are dropped unreported.
    if (!hv) return;
    for (const auto& [key, count] : found) {
        const table_column* column = key.first;
        // A column without a name is logged with an empty name.
        const int name_length = column->name && column->name_length > 0 ? column->name_length : 0;
        const char* name = name_length ? column->name : "";
        // Singular or plural by count: 3 values counted as no_date give "3 values that are no
        // dates read as missing."
        const bool one = count == 1;
        std::string text;
        switch (key.second) {
            case missing_kind::date_ambiguous:
                text = std::to_string(count) + (one ? " value" : " values") +
                       " of 9999-12-31 23:59:59 read as such; the driver hands a timestamp 'infinity' over as the same "
                       "value.";
                break;
            case missing_kind::blob_literal:
                text = std::to_string(count) + (one ? " value" : " values") +
                       " of the form X'...' read as the bytes the hex digits name; the driver hands a BLOB over as "
                       "that text, and a text of that form alike.";
                break;
            case missing_kind::fraction_rounded:
                text = std::to_string(count) + (one ? " value" : " values") +
                       " with more than six fraction digits read rounded to the microsecond.";
                break;
            case missing_kind::date_outside:
                text = std::to_string(count) + (one ? " value" : " values") +
                       " outside the dates the host can hold (" + HOST_CALENDAR_TEXT + ") read as missing.";
                break;
            case missing_kind::not_finite:
                text = counted(count, "finite number") + " (Infinity, -Infinity or NaN) read as missing.";
                break;
            case missing_kind::no_number: text = counted(count, "number") + " read as missing."; break;
            case missing_kind::no_date: text = counted(count, "date") + " read as missing."; break;
            case missing_kind::no_datetime: text = counted(count, "datetime") + " read as missing."; break;
            case missing_kind::no_time: text = counted(count, "time") + " read as missing."; break;
        }
        // One warning per column and kind; %.*s prints just name_length bytes of the name.
        host_call<svc::log_printf>(hv, "WARNING: Column %.*s: %s\n", name_length, name, text.c_str());
    }
}
