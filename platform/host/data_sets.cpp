// The host's data sets, kept in memory: tests define them, the stand-in
// DRAVELLO reads them through the services of group 500. An open hands out
// a fixed copy, so a data set replaced while it is open does not change
// under its reader.
#include <cctype>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin {
namespace detail {
namespace {

// For a numeric column, number holds the parsed value, or missing is set; text stays empty. For a
// character column only text is filled, with number 0 and missing false.
struct stored_cell {
    std::string text;
    double number = 0;
    bool missing = false;
};

// data_set_define stores a copy only once every row has exactly columns.size() cells. The copy is
// never changed after it is shared, which is what lets an open reader keep a fixed view.
struct stored_data_set {
    std::vector<data_set_column> columns;
    std::vector<std::vector<stored_cell>> rows;
};

// Guards g_data_sets and g_open; each service and each public function below takes it.
std::mutex g_mutex;
// Both parts are upper-cased by key_of, so "work" and "Sales" and "WORK" and "SALES" all name the
// key "WORK.SALES".
std::map<std::string, std::shared_ptr<const stored_data_set>> g_data_sets;  // key "LIBREF.MEMBER"
// A handle is dereferenced only after it is found here. A stale or foreign pointer therefore gets
// HOST_EBADARG instead of being read.
std::set<const void*> g_open;  // handles: shared_ptr holders below

// Holding a shared_ptr keeps the data alive after define replaces the map entry or remove erases
// it.
struct open_data_set {
    std::shared_ptr<const stored_data_set> data;
};

// The unsigned char cast is needed because std::toupper is undefined for negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string key_of(const std::string& libref, const std::string& member) { return upper(libref) + "." + upper(member); }

// Empty text and "." both succeed as the missing value. Anything else must parse in full to a
// finite double: "12.5" succeeds, "12x" stops early and fails, "+1" and " 1" fail because
// from_chars takes neither, and "inf" parses but is rejected by isfinite.
bool parse_number(const std::string& text, stored_cell* cell) {
    if (text.empty() || text == ".") {
        cell->missing = true;
        return true;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, cell->number);
    return ec == std::errc() && ptr == end && std::isfinite(cell->number);
}

// Callers must hold g_mutex, since g_open is read here.
const open_data_set* known_handle(void* handle) {
    return g_open.count(handle) ? static_cast<const open_data_set*>(handle) : nullptr;
}

// Clears *handle before anything else, so every failing return leaves the caller holding null. The
// two lengths bound the names, so neither needs a terminator, and a length of zero or less is
// rejected.
int32_t open_service(const char* libref, int32_t libref_len, const char* member, int32_t member_len, void** handle) {
    if (!handle) return HOST_EBADARG;
    *handle = nullptr;
    if (!libref || !member || libref_len <= 0 || member_len <= 0) return HOST_EBADARG;
    const std::string key = key_of(std::string(libref, static_cast<size_t>(libref_len)),
                                   std::string(member, static_cast<size_t>(member_len)));
    std::lock_guard lock(g_mutex);
    auto it = g_data_sets.find(key);
    if (it == g_data_sets.end()) return HOST_ENOTFOUND;
    // The holder copies the shared_ptr, so a later define or remove under the same key does not
    // touch this reader's rows.
    auto* open = new open_data_set{it->second};
    g_open.insert(open);
    *handle = open;
    return 0;
}

// The counts come from the copy fixed at open, not from the current map entry.
int32_t shape_service(void* handle, int64_t* rows, int32_t* columns) {
    std::lock_guard lock(g_mutex);
    const open_data_set* open = known_handle(handle);
    if (!open || !rows || !columns) return HOST_EBADARG;
    *rows = static_cast<int64_t>(open->data->rows.size());
    *columns = static_cast<int32_t>(open->data->columns.size());
    return 0;
}

// The returned name pointer and length point into data the handle keeps alive. They stay valid
// until close_service or release_all drops it.
int32_t column_service(void* handle, int32_t column, const char** name, int32_t* name_len, int32_t* numeric) {
    std::lock_guard lock(g_mutex);
    const open_data_set* open = known_handle(handle);
    if (!open || !name || !name_len || !numeric || column < 0 ||
        static_cast<size_t>(column) >= open->data->columns.size())
        return HOST_EBADARG;
    const data_set_column& c = open->data->columns[static_cast<size_t>(column)];
    *name = c.name.data();
    *name_len = static_cast<int32_t>(c.name.size());
    *numeric = c.numeric ? 1 : 0;
    return 0;
}

// The text pointer and the number point into the same fixed copy and last as long as the handle. A
// numeric cell gives empty text; a character cell gives number 0 and missing 0.
int32_t cell_service(void* handle, int64_t row, int32_t column, const char** text, int32_t* text_len, double* number,
                     int32_t* missing) {
    std::lock_guard lock(g_mutex);
    const open_data_set* open = known_handle(handle);
    if (!open || !text || !text_len || !number || !missing || row < 0 ||
        static_cast<size_t>(row) >= open->data->rows.size() || column < 0 ||
        static_cast<size_t>(column) >= open->data->columns.size())
        return HOST_EBADARG;
    const stored_cell& cell = open->data->rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    *text = cell.text.data();
    *text_len = static_cast<int32_t>(cell.text.size());
    *number = cell.number;
    *missing = cell.missing ? 1 : 0;
    return 0;
}

int32_t close_service(void* handle) {
    std::lock_guard lock(g_mutex);
    // An unknown handle, or one closed twice, is reported to stderr and is never deleted.
    if (!g_open.erase(handle)) {
        std::fprintf(stderr, "stand-in host: close of a data set that is not open (%p)\n", handle);
        return HOST_EBADARG;
    }
    delete static_cast<open_data_set*>(handle);
    return 0;
}

// After this runs, handles still held by callers are unknown to every service and get
// HOST_EBADARG.
void release_all() {
    std::lock_guard lock(g_mutex);
    for (const void* handle : g_open) delete static_cast<const open_data_set*>(handle);
    g_open.clear();
    g_data_sets.clear();
}

}  // namespace

void data_sets_start() {
    // Drops data sets and handles left by an earlier run before the services are registered again.
    release_all();
    serve<svc::standin_data_set_open>(&open_service);
    serve<svc::standin_data_set_shape>(&shape_service);
    serve<svc::standin_data_set_column>(&column_service);
    serve<svc::standin_data_set_cell>(&cell_service);
    serve<svc::standin_data_set_close>(&close_service);
}

void data_sets_stop() { release_all(); }

}  // namespace detail

// Builds the whole copy before taking the lock. A row of the wrong width, or a numeric cell that
// does not parse, returns false and leaves any existing data set under that key as it was.
bool data_set_define(const std::string& libref, const std::string& member, const data_set& rows) {
    auto stored = std::make_shared<detail::stored_data_set>();
    stored->columns = rows.columns;
    for (const auto& row : rows.rows) {
        if (row.size() != rows.columns.size()) return false;
        std::vector<detail::stored_cell> cells(row.size());
        for (size_t c = 0; c < row.size(); ++c) {
            if (rows.columns[c].numeric) {
                if (!detail::parse_number(row[c], &cells[c])) return false;
            } else {
                cells[c].text = row[c];
            }
        }
        stored->rows.push_back(std::move(cells));
    }
    std::lock_guard lock(detail::g_mutex);
    detail::g_data_sets[detail::key_of(libref, member)] = std::move(stored);
    return true;
}

void data_set_remove(const std::string& libref, const std::string& member) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_data_sets.erase(detail::key_of(libref, member));
}

// Counts handles opened and not yet closed.
int64_t data_sets_open() {
    std::lock_guard lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_open.size());
}

}  // namespace standin
