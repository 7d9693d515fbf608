// The open tables of each connection of an engine, where the driver reads
// them (SLOT_ENG_OPEN_TABLES): per connection number, the count and list of
// the stmt_ctx records of its open tables.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "host/status_codes.h"
#include "platform/dravello/read_road.h"

namespace {

struct engine_opens {
    std::array<eng_open_tables, ENG_CONNECTION_TABLE_ENTRIES> records{};
    std::array<std::vector<stmt_ctx*>, ENG_CONNECTION_TABLE_ENTRIES> lists;
};

std::mutex g_mutex;
std::map<const dbms_vector*, engine_opens>& engines() {
    static std::map<const dbms_vector*, engine_opens> map;
    return map;
}

void publish(engine_opens& e, int n) {
    e.records[n].count = static_cast<int32_t>(e.lists[n].size());
    e.records[n].list = e.lists[n].empty() ? nullptr : e.lists[n].data();
}

}  // namespace

void open_tables_start(dbms_vector* vector) {
    std::lock_guard lock(g_mutex);
    engine_opens& e = engines()[vector];
    vector->set_slot(SLOT_ENG_OPEN_TABLES, e.records.data());
}

void open_tables_stop(dbms_vector* vector) {
    std::lock_guard lock(g_mutex);
    engines().erase(vector);
    vector->set_slot(SLOT_ENG_OPEN_TABLES, nullptr);
}

int32_t open_tables_add(dbms_vector* vector, stmt_ctx* ctx) {
    std::lock_guard lock(g_mutex);
    const auto it = engines().find(vector);
    const int n = ctx->conn ? ctx->conn->connection_number : -1;
    if (it == engines().end() || n < 0 || n >= ENG_CONNECTION_TABLE_ENTRIES) return HOST_EBADARG;
    try {
        it->second.lists[n].push_back(ctx);
    } catch (const std::bad_alloc&) {
        return X_ENOMEM;
    }
    publish(it->second, n);
    return 0;
}

void open_tables_remove(dbms_vector* vector, stmt_ctx* ctx) {
    std::lock_guard lock(g_mutex);
    const auto it = engines().find(vector);
    const int n = ctx->conn ? ctx->conn->connection_number : -1;
    if (it == engines().end() || n < 0 || n >= ENG_CONNECTION_TABLE_ENTRIES) return;
    auto& list = it->second.lists[n];
    list.erase(std::remove(list.begin(), list.end(), ctx), list.end());
    publish(it->second, n);
}
