#include "engine/query/dates_outside.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

std::map<const void*, const table_column*>& aliases() {
    static auto* m = new std::map<const void*, const table_column*>;
    return *m;
}

// What a value read as missing was.
// An ambiguous one is no missing value: a timestamp the driver also hands
// over for 'infinity', delivered as itself and counted apart.
enum class missing_kind : int { date_outside = 0, not_finite = 1, date_ambiguous = 2 };
using count_key = std::pair<const table_column*, missing_kind>;

std::mutex g_lock;
std::map<count_key, int64_t>& counts() {
    static auto* m = new std::map<count_key, int64_t>;  // lives as long as the module
    return *m;
}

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
    aliases()[alias] = column;
}

void date_column_alias_drop(const void* alias) {
    const std::lock_guard<std::mutex> hold(g_lock);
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
        for (int32_t i = 0; i < table->described_count; ++i) {
            for (const missing_kind kind :
                 {missing_kind::date_outside, missing_kind::not_finite, missing_kind::date_ambiguous}) {
                const auto it = counts().find({&table->columns[i], kind});
                if (it == counts().end()) continue;
                found.emplace_back(*it);
                counts().erase(it);
            }
        }
    }
    if (!hv) return;
    for (const auto& [key, count] : found) {
        const table_column* column = key.first;
        const int name_length = column->name && column->name_length > 0 ? column->name_length : 0;
        if (key.second == missing_kind::date_ambiguous) {
            host_call<svc::log_printf>(hv,
                                       "WARNING: Column %.*s: %lld value%s of 9999-12-31 23:59:59 read as such; the "
                                       "driver hands a timestamp 'infinity' over as the same value.\n",
                                       name_length, name_length ? column->name : "", static_cast<long long>(count),
                                       count == 1 ? "" : "s");
            continue;
        }
        const char* what = key.second == missing_kind::date_outside ? "outside the dates the host can hold ("
                                                                    : "that are no finite number (Infinity, -Infinity or NaN";
        host_call<svc::log_printf>(hv, "WARNING: Column %.*s: %lld value%s %s%s) read as missing.\n", name_length,
                                   name_length ? column->name : "", static_cast<long long>(count),
                                   count == 1 ? "" : "s", what,
                                   key.second == missing_kind::date_outside ? HOST_CALENDAR_TEXT : "");
    }
}
