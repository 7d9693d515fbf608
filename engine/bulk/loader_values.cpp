/*
 * Keeps per-column counts of values a loader changed, in one process-wide map keyed by the
 * column's address and the kind of change and guarded by a mutex. loader_whole_number and
 * loader_value_without_text add to the counts while rows are written. report_loader_rounding takes
 * out the counts of the open's table columns and logs one warning per entry outside the lock.
 * Because keys are addresses, counts should be reported before the table's columns are freed, or a
 * new table at the same address would inherit them.
 */
#include "engine/bulk/loader_values.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/driver_facts.h"
#include "engine/query/column_record.h"
#include "engine/query/fraction_types.h"
#include "engine/query/sql_types.h"

namespace {

// What a loader changed of a column's values.
enum class change { rounded = 0, no_text = 1 };
using count_key = std::pair<const table_column*, change>;

std::mutex g_lock;
std::map<count_key, int64_t>& counts() {
    // Allocated once and never deleted, so it is never destroyed during exit.
    static auto* m = new std::map<count_key, int64_t>;  // lives as long as the module
    return *m;
}

}  // namespace

bool loader_integer_column(const column_record& r) {
    // A declared type override wins over the described SQL type.
    const int16_t t = r.declared_sql_type != 0 ? r.declared_sql_type : r.sql_type;
    return t == sqlt::TINYINT || t == sqlt::SMALLINT || t == sqlt::INTEGER || t == sqlt::BIGINT;
}

double loader_whole_number(const table_column& t, double v) {
    // std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Only a finite
    // value that changed is counted.
    const double whole = std::round(v);
    if (whole != v && std::isfinite(v)) {
        const std::lock_guard<std::mutex> hold(g_lock);
        ++counts()[{&t, change::rounded}];
    }
    return whole;
}

void loader_value_without_text(const table_column& t) {
    const std::lock_guard<std::mutex> hold(g_lock);
    ++counts()[{&t, change::no_text}];
}

void report_loader_rounding(const host_vector* hv, const stmt_ctx* ctx, bool created) {
    const table_desc* table = ctx ? ctx->table : nullptr;
    if (!table || !table->columns) return;
    // Entries are copied and erased under the lock, then logged after it is released.
    std::vector<std::pair<count_key, int64_t>> found;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (counts().empty()) return;
        // Only the table's visible columns are looked up; counts for other columns stay in the
        // map.
        for (int32_t i = 0; i < table->visible_count; ++i) {
            for (const change what : {change::rounded, change::no_text}) {
                const auto it = counts().find({&table->columns[i], what});
                if (it == counts().end()) continue;
                found.emplace_back(*it);
                counts().erase(it);
            }
        }
    }
    for (const auto& [key, count] : found) {
        const table_column* column = key.first;
        const auto* r = static_cast<const column_record*>(column->column_record);
        // Prefers the column record's name and falls back to the column's own name.
        const bool named = r && r->name.text && r->name.length > 0;
        const char* name = named ? r->name.text : column->name;
        const int32_t length = named ? r->name.length : static_cast<int32_t>(column->name_length);
        if (key.second == change::rounded) {
            report_column_rounded(hv, name, length, count, 0, created);
        } else if (hv) {
            const int n = name && length > 0 ? length : 0;
            host_call<svc::log_printf>(hv,
                                       "WARNING: %lld value%s of column %.*s written as missing values: the load's "
                                       "text of a date has no year outside 1 to 9999.\n",
                                       static_cast<long long>(count), count == 1 ? "" : "s", n, n ? name : "");
        }
    }
}

void report_column_rounded(const host_vector* hv, const char* name, int32_t length, int64_t count, int32_t scale,
                           bool created) {
    if (!hv) return;
    // A null or empty name prints as an empty column name.
    const int n = name && length > 0 ? length : 0;
    const char* plural = count == 1 ? "" : "s";
    const char* column = created ? "the created column" : "the column";
    if (scale == 0)
        host_call<svc::log_printf>(hv, "WARNING: %lld value%s of column %.*s rounded to whole numbers, as %s holds them.\n",
                                   static_cast<long long>(count), plural, n, n ? name : "", column);
    else
        host_call<svc::log_printf>(hv, "WARNING: %lld value%s of column %.*s rounded to %d decimal%s, as %s holds them.\n",
                                   static_cast<long long>(count), plural, n, n ? name : "", static_cast<int>(scale),
                                   scale == 1 ? "" : "s", column);
}

// A created table uses the host format's decimals. A driver that describes TIME without fraction
// digits gets the host maximum. The result is clamped to between 0 and HOST_DATETIME_DIGITS, so -1
// becomes 0.
int32_t loader_time_digits(const dbms_info* info, bool created, const table_column& t, const column_record& r) {
    int32_t digits = r.desc.decimal_digits;
    if (created) digits = t.format_decimals;
    else if (driver_has(info, driver_fact::describes_time_without_fraction_digits)) digits = HOST_DATETIME_DIGITS;
    return digits < 0 ? 0 : (digits > HOST_DATETIME_DIGITS ? HOST_DATETIME_DIGITS : digits);
}
