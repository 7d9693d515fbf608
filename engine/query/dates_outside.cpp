#include "engine/query/dates_outside.h"

#include <map>
#include <mutex>

#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

std::mutex g_lock;
std::map<const table_column*, int64_t>& counts() {
    static auto* m = new std::map<const table_column*, int64_t>;  // lives as long as the module
    return *m;
}

std::map<const void*, const table_column*>& aliases() {
    static auto* m = new std::map<const void*, const table_column*>;
    return *m;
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

void note_date_outside_alias(const void* alias) {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = aliases().find(alias);
    if (it != aliases().end()) ++counts()[it->second];
}

const table_column* date_column_of_alias(const void* alias) {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = aliases().find(alias);
    return it == aliases().end() ? nullptr : it->second;
}

void note_date_outside(const table_column* column) {
    if (!column) return;
    const std::lock_guard<std::mutex> hold(g_lock);
    ++counts()[column];
}

void report_dates_outside(const host_vector* hv, const stmt_ctx* ctx) {
    const table_desc* table = ctx ? ctx->table : nullptr;
    if (!table || !table->columns) return;
    std::map<const table_column*, int64_t> found;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        if (counts().empty()) return;
        for (int32_t i = 0; i < table->described_count; ++i) {
            const auto it = counts().find(&table->columns[i]);
            if (it == counts().end()) continue;
            found.insert(*it);
            counts().erase(it);
        }
    }
    if (!hv) return;
    for (const auto& [column, count] : found) {
        const int name_length = column->name && column->name_length > 0 ? column->name_length : 0;
        host_call<svc::log_printf>(hv,
                                   "WARNING: Column %.*s: %lld value%s outside the dates the host can hold "
                                   "(%s) read as missing.\n",
                                   name_length, name_length ? column->name : "", static_cast<long long>(count),
                                   count == 1 ? "" : "s", HOST_CALENDAR_TEXT);
    }
}
