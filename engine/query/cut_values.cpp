/*
 * Counts cut values per open pointer and column index in one process-wide map guarded by a single
 * mutex. cut_values_count adds to one entry. cut_values_report takes the open's whole inner map
 * out under the lock and issues one host message per column after releasing it.
 * cut_values_whole_utf8 is a separate helper that trims a byte length back to whole UTF-8
 * characters.
 */
#include "engine/query/cut_values.h"

#include <map>
#include <mutex>
#include <string>

#include "engine/query/column_record.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

constexpr int32_t MSG_SET_ODBC = 591;
constexpr int32_t MSG_VALUES_CUT = 88;

// Cuts are rare, and read threads count at the same time: one lock over
// all opens is enough. Made on first use: the module has no static
// initialisers.
struct open_counts {
    std::mutex lock;
    std::map<const void*, std::map<int32_t, int64_t>> counts;
};
open_counts& all_counts() {
    static open_counts counts;
    return counts;
}

}  // namespace

void cut_values_count(const void* open, int32_t column, int64_t count) {
    // A null open, a negative column or a count of zero or less is ignored.
    if (!open || column < 0 || count <= 0) return;
    open_counts& all = all_counts();
    std::lock_guard lock(all.lock);
    all.counts[open][column] += count;
}

void cut_values_report(const void* open, const table_desc* table, const int32_t* order) {
    std::map<int32_t, int64_t> counts;
    {
        open_counts& all = all_counts();
        std::lock_guard lock(all.lock);
        auto it = all.counts.find(open);
        if (it == all.counts.end()) return;
        // The counts are swapped out and the entry erased under the lock, so a second report of
        // the same open finds nothing and returns.
        counts.swap(it->second);
        all.counts.erase(it);
    }
    const host_vector* hv = module_host();
    for (const auto& [index, count] : counts) {
        const int32_t at = order ? order[index] : index;
        // The fallback name is the 1-based position, so index 2 reads #3; a described column with
        // a name replaces it.
        std::string name = "#" + std::to_string(at + 1);
        if (table && table->columns && at >= 0 && at < table->described_count) {
            const auto* r = static_cast<const column_record*>(table->columns[at].column_record);
            if (r && r->name.text && r->name.length > 0) name.assign(r->name.text, static_cast<size_t>(r->name.length));
        }
        const std::string number = std::to_string(count);
        host_call<svc::put_msg>(hv, MSG_SET_ODBC, MSG_VALUES_CUT, static_cast<int32_t>(name.size()), name.c_str(),
                                static_cast<int32_t>(number.size()), number.c_str());
    }
}

int64_t cut_values_whole_utf8(const char* text, int64_t length) {
    if (!text || length <= 0) return 0;
    int64_t i = length - 1;
    // Back over at most three continuation bytes to the lead byte.
    while (i > 0 && length - i < 4 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    const auto lead = static_cast<unsigned char>(text[i]);
    // E.g. bytes 61 C3 A9 of length 3: i backs up to 1, lead C3 has width 2, 1+2 fits, and 3 is
    // kept. Cut to length 2, the same lead no longer fits and 1 is returned.
    const int64_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return i + width <= length ? length : i;
}
