// Host pools and toolkit pools. Every block comes from an allocation of its
// own, so the sanitizers see each overrun, and is recorded in its pool:
// destroying a pool frees what is left in it, and the counts show leaks in
// the tests.
//
// A block is zero-filled only when its flags ask for it (POOL_ZERO for a
// host pool, TKPOOL_ZERO for a toolkit pool); any other block, and the grown
// part of a reallocated one, holds UNZEROED_FILL, so code that relies on
// zeroing it did not ask for shows in the tests.
//
// Failure injection (per thread, thread_state.h): fail_allocation(n) makes
// the nth allocation of the calling thread from now fail once. Counted as
// allocations: every block asked of a host pool or a toolkit pool
// (reallocations included), and every pool creation (host pool creation
// then answers X_ENOMEM, toolkit pool creation null).
#include "platform/host/pools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin {
namespace detail {
namespace {

struct pool_record {
    host_pool base;  // first: the object handed out
    std::unordered_map<void*, int64_t> blocks;
    int32_t kind;
};

struct toolkit_pool_record {
    toolkit_pool base;  // first: the object handed out
    std::unordered_map<void*, int64_t> blocks;
    std::string name;
};

std::recursive_mutex g_mutex;
std::unordered_set<pool_record*> g_pools;
std::unordered_set<toolkit_pool_record*> g_toolkit_pools;
int64_t g_misuse = 0;

void report_misuse(const char* what, const void* block) {
    ++g_misuse;
    misuse_report(what, block);
}

// Not zero, not a plausible small count or flag, and an address nobody owns.
constexpr unsigned char UNZEROED_FILL = 0xA5;

void* new_block(int64_t size, bool zeroed) {
    if (size < 0) return nullptr;
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
    void* block = std::malloc(bytes);
    if (block) std::memset(block, zeroed ? 0 : UNZEROED_FILL, bytes);
    return block;
}

// A grown copy of `block`: its first `kept` bytes, the rest unzeroed.
void* grown_block(const void* block, int64_t kept, int64_t size) {
    void* grown = new_block(size, false);
    if (grown) std::memcpy(grown, block, static_cast<size_t>(std::min(kept, size)));
    return grown;
}

// ---- host pools ----------------------------------------------------------

void* pool_allocate(host_pool* pool, int64_t size, uint32_t flags) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<pool_record*>(pool);
    if (!g_pools.count(rec)) {
        report_misuse("allocation from an unknown pool", pool);
        return nullptr;
    }
    if (!allocation_permitted()) return nullptr;
    void* block = new_block(size, (flags & POOL_ZERO) != 0);
    if (block) rec->blocks.emplace(block, size);
    return block;
}

void pool_free_block(host_pool* pool, void* block, int64_t size, uint32_t /*flags*/) {
    if (!block) return;
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<pool_record*>(pool);
    if (!g_pools.count(rec)) {
        report_misuse("free into an unknown pool", block);
        return;
    }
    auto it = rec->blocks.find(block);
    if (it == rec->blocks.end()) {
        report_misuse("free of a block that is not in the pool", block);
        return;
    }
    if (size >= 0 && size != it->second) report_misuse("free with a size other than the allocated one", block);
    std::free(block);
    rec->blocks.erase(it);
}

constexpr host_pool_ops k_pool_ops = {&pool_allocate, &pool_free_block};

int32_t pool_create_service(host_pool** pool, int32_t /*initial*/, int32_t /*extent*/, int32_t kind,
                            void* /*task*/) {
    if (!pool) return HOST_EBADARG;
    *pool = nullptr;
    if (int32_t rc = fault_status("pool_create"); rc != 0) return rc;
    std::lock_guard lock(g_mutex);
    if (!allocation_permitted()) return X_ENOMEM;
    auto* rec = new pool_record{{&k_pool_ops}, {}, kind};
    g_pools.insert(rec);
    *pool = &rec->base;
    return 0;
}

void release_pool(pool_record* rec) {
    for (auto& [block, size] : rec->blocks) std::free(block);
    delete rec;
}

int32_t pool_destroy_service(host_pool* pool) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<pool_record*>(pool);
    if (!pool || !g_pools.erase(rec)) return HOST_EBADARG;
    release_pool(rec);
    return 0;
}

// (pool, block, old size, new size, 0) → the grown block with its contents
// kept (the new part is not zeroed); null (the old block still valid) on
// failure.
void* pool_realloc_service(host_pool* pool, void* block, int64_t old_size, int64_t new_size, int32_t /*flags*/) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<pool_record*>(pool);
    if (!g_pools.count(rec)) {
        report_misuse("reallocation in an unknown pool", block);
        return nullptr;
    }
    if (!block) return pool_allocate(pool, new_size, 0);
    auto it = rec->blocks.find(block);
    if (it == rec->blocks.end()) {
        report_misuse("reallocation of a block that is not in the pool", block);
        return nullptr;
    }
    if (old_size >= 0 && old_size != it->second) report_misuse("reallocation with a wrong old size", block);
    if (!allocation_permitted()) return nullptr;
    void* grown = grown_block(block, it->second, new_size);
    if (!grown) return nullptr;
    std::free(block);
    rec->blocks.erase(it);
    rec->blocks.emplace(grown, new_size);
    return grown;
}

// ---- toolkit pools -------------------------------------------------------

bool toolkit_pool_known(toolkit_pool_record* rec) { return g_toolkit_pools.count(rec) != 0; }

void* tk_allocate(toolkit_pool* pool, int64_t size, uint32_t flags) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<toolkit_pool_record*>(pool);
    if (!toolkit_pool_known(rec)) {
        report_misuse("allocation from an unknown toolkit pool", pool);
        return nullptr;
    }
    if (!allocation_permitted()) return nullptr;
    void* block = new_block(size, (flags & TKPOOL_ZERO) != 0);
    if (block) rec->blocks.emplace(block, size);
    return block;
}

void tk_free(toolkit_pool* pool, void* block) {
    if (!block) return;
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<toolkit_pool_record*>(pool);
    if (!toolkit_pool_known(rec)) {
        report_misuse("free into an unknown toolkit pool", block);
        return;
    }
    auto it = rec->blocks.find(block);
    if (it == rec->blocks.end()) {
        report_misuse("free of a block that is not in the toolkit pool", block);
        return;
    }
    std::free(block);
    rec->blocks.erase(it);
}

void* tk_reallocate(toolkit_pool* pool, void* block, int64_t size) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<toolkit_pool_record*>(pool);
    if (!toolkit_pool_known(rec)) {
        report_misuse("reallocation in an unknown toolkit pool", block);
        return nullptr;
    }
    if (!block) return tk_allocate(pool, size, 0);
    auto it = rec->blocks.find(block);
    if (it == rec->blocks.end()) {
        report_misuse("reallocation of a block that is not in the toolkit pool", block);
        return nullptr;
    }
    if (!allocation_permitted()) return nullptr;
    void* grown = grown_block(block, it->second, size);
    if (!grown) return nullptr;
    std::free(block);
    rec->blocks.erase(it);
    rec->blocks.emplace(grown, size);
    return grown;
}

void release_toolkit_pool(toolkit_pool_record* rec) {
    for (auto& [block, size] : rec->blocks) std::free(block);
    delete rec;
}

void tk_release(toolkit_pool* pool) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<toolkit_pool_record*>(pool);
    if (!pool || !g_toolkit_pools.erase(rec)) {
        report_misuse("release of an unknown toolkit pool", pool);
        return;
    }
    release_toolkit_pool(rec);
}

constexpr toolkit_pool_ops k_toolkit_pool_ops = {&tk_allocate, &tk_free, &tk_reallocate, &tk_release};

int64_t block_size_of(const host_pool* pool, const void* block) {
    std::lock_guard lock(g_mutex);
    auto* rec = reinterpret_cast<pool_record*>(const_cast<host_pool*>(pool));
    if (!block || !g_pools.count(rec)) return -1;
    auto it = rec->blocks.find(const_cast<void*>(block));
    return it == rec->blocks.end() ? -1 : it->second;
}

int64_t block_size_service(host_pool* pool, const void* block) { return block_size_of(pool, block); }

}  // namespace

toolkit_pool* toolkit_pool_new(const char* name) {
    std::lock_guard lock(g_mutex);
    if (!allocation_permitted()) return nullptr;
    auto* rec = new toolkit_pool_record{{&k_toolkit_pool_ops}, {}, name ? name : ""};
    g_toolkit_pools.insert(rec);
    return &rec->base;
}

void pools_start() {
    pools_stop();
    std::lock_guard lock(g_mutex);
    g_misuse = 0;
    serve<svc::pool_create>(&pool_create_service);
    serve<svc::pool_destroy>(&pool_destroy_service);
    serve<svc::pool_realloc>(&pool_realloc_service);
    serve<svc::standin_block_size>(&block_size_service);
}

void pools_stop() {
    std::lock_guard lock(g_mutex);
    for (auto* rec : g_pools) release_pool(rec);
    g_pools.clear();
    for (auto* rec : g_toolkit_pools) release_toolkit_pool(rec);
    g_toolkit_pools.clear();
}

}  // namespace detail

int64_t blocks_outstanding() {
    std::lock_guard lock(detail::g_mutex);
    int64_t n = 0;
    for (auto* rec : detail::g_pools) n += static_cast<int64_t>(rec->blocks.size());
    for (auto* rec : detail::g_toolkit_pools) n += static_cast<int64_t>(rec->blocks.size());
    return n;
}

int64_t pools_outstanding() {
    std::lock_guard lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_pools.size() + detail::g_toolkit_pools.size());
}

int64_t block_size(const host_pool* pool, const void* block) { return detail::block_size_of(pool, block); }

int64_t pool_misuse_count() {
    std::lock_guard lock(detail::g_mutex);
    return detail::g_misuse;
}

}  // namespace standin
