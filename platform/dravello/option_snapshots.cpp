// DRAVELLO's option-value snapshots of libraries and opens.
#include "platform/dravello/option_snapshots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/host/standin_services.h"

namespace {

struct snapshot_holder {
    option_storage_ops ops{};
    opt_snapshot libname{};
    opt_snapshot dataset{};
    opt_snapshot_pair pair{};
    host_pool* pool = nullptr;
    bool open = false;  // an open's pair, else a library's LIBNAME snapshot
};

// Guards holders(): every lookup, insert and removal takes it, but the storage operations in
// release_holder run only after it is let go.
std::mutex g_mutex;
// By conn_block or stmt_ctx. A function's static: a module has no static
// initialisers of its own.
std::map<const void*, std::unique_ptr<snapshot_holder>>& holders() {
    static std::map<const void*, std::unique_ptr<snapshot_holder>> by_owner;
    return by_owner;
}

// The record passed to the engine's allocations. Its first member is left empty and its second is
// fill_option_snapshots, which writes each block.
constinit const option_fill_callbacks k_callbacks = {{}, &fill_option_snapshots};

// Copies one option entry into a zeroed snapshot, so the name and text stay terminated. The name
// is cut to 31 bytes; the text is cut to sizeof text minus one (3599) with SNAPSHOT_TEXT_CUT set,
// so a 5000-byte value keeps its first 3599 bytes. value_length keeps the full length even when
// the text is cut or masked.
void write_snapshot(const optentry& entry, option_value_snapshot* snap) {
    std::memset(snap, 0, sizeof *snap);
    snap->present = entry.present;
    snap->given = entry.given;
    snap->default_mark = entry.default_mark;
    snap->value_type = entry.value_type;
    if (entry.name_count > 0 && entry.names[0]) {
        const size_t n = strnlen(entry.names[0], sizeof snap->name - 1);
        std::memcpy(snap->name, entry.names[0], n);
    }
    const counted_text* value = entry.value ? &entry.value->value : nullptr;
    // An entry with no value keeps only its flags and name; value_length and text stay zero.
    if (!value) return;
    snap->value_length = value->length;
    // Integer options, and text with no bytes, keep value_length alone, and their text field stays
    // empty.
    if (!opt_is_text(entry.value_type) || !value->text || value->length <= 0) return;
    if (entry.flags & OPTF_SECRET) {
        // A snapshot is a second copy; a secret is not copied in the clear.
        std::memcpy(snap->text, SECRET_MASK, sizeof SECRET_MASK - 1);
        snap->flags |= SNAPSHOT_SECRET;
        return;
    }
    const size_t room = sizeof snap->text - 1;
    const size_t n = std::min(room, static_cast<size_t>(value->length));
    std::memcpy(snap->text, value->text, n);
    if (n < static_cast<size_t>(value->length)) snap->flags |= SNAPSHOT_TEXT_CUT;
}

// The engine's storage operations into the holder; 0 and null ops when the
// engine has none.
int32_t install_ops(dbms_vector* vector, snapshot_holder* h, bool* installed) {
    *installed = false;
    // An engine without this slot, or no vector at all, gives 0 with installed false, which the
    // take functions pass back as success with nothing held.
    const auto optops = vector ? vector->op<du_optops_fn>(SLOT_DUOPTOPS) : nullptr;
    if (!optops) return 0;
    const int32_t rc = optops(&h->ops);
    if (rc != 0) return rc;
    // Take and release call all four operations without checking them, so a partial set is refused
    // with X_ENOSUP.
    if (!h->ops.alloc_all || !h->ops.free_all || !h->ops.alloc_libname || !h->ops.free_libname) return X_ENOSUP;
    *installed = true;
    return 0;
}

// The holder is taken out of the registry under the lock and its blocks are released afterwards,
// so the storage operation runs unlocked. An owner with nothing held is a no-op.
void release_holder(const void* owner) {
    std::unique_ptr<snapshot_holder> h;
    {
        std::lock_guard lock(g_mutex);
        auto it = holders().find(owner);
        if (it == holders().end()) return;
        h = std::move(it->second);
        holders().erase(it);
    }
    // An open's holder frees its pair and a library's frees its LIBNAME snapshot, matching the
    // allocation that made each one.
    if (h->open) h->ops.free_all(nullptr, nullptr, h->pool, &h->pair);
    else h->ops.free_libname(nullptr, nullptr, h->pool, &h->libname);
}

// Moves the holder into the registry; on failure the caller keeps it.
int32_t keep_holder(const void* owner, std::unique_ptr<snapshot_holder>& h) {
    // operator[] may allocate a map node. On bad_alloc, h is still filled, so the caller can free
    // its blocks.
    try {
        std::lock_guard lock(g_mutex);
        holders()[owner] = std::move(h);
    } catch (const std::bad_alloc&) {
        return X_ENOMEM;
    }
    return 0;
}

}  // namespace

// Writes count snapshots into block, one per table entry. The pool must report the block as at
// least count times OPT_SNAPSHOT_ENTRY_BYTES, so 3 entries need three entry sizes.
int32_t fill_option_snapshots(const optentry* table, int32_t count, void* block, host_pool* pool) {
    const host_vector* hv = module_host();
    if (!hv || !table || count <= 0 || !block || !pool) return HOST_EBADARG;
    const int64_t size = host_call<svc::standin_block_size>(hv, pool, block);
    if (size < count * OPT_SNAPSHOT_ENTRY_BYTES) {
        std::fprintf(stderr, "stand-in DRAVELLO: snapshot block of %lld bytes cannot hold %d entries\n",
                     static_cast<long long>(size), count);
        return HOST_EBADARG;
    }
    const std::string fault = "option_fill:" + std::to_string(count);
    const int32_t fault_rc = host_call<svc::standin_fault_status>(hv, fault.c_str());
    auto* snaps = static_cast<option_value_snapshot*>(block);
    for (int32_t i = 0; i < count; ++i) {
        // When the host reports a nonzero status for the name option_fill:<count>, the loop stops
        // at entry count/2 (entry 2 of 5) and returns that status. The later entries stay
        // unwritten.
        if (fault_rc != 0 && i == count / 2) return fault_rc;
        write_snapshot(table[i], &snaps[i]);
    }
    return 0;
}

int32_t take_library_snapshot(dbms_vector* vector, conn_block* conn) {
    if (!conn) return HOST_EBADARG;
    // nothrow new turns a failed allocation into X_ENOMEM instead of an exception.
    std::unique_ptr<snapshot_holder> h(new (std::nothrow) snapshot_holder);
    if (!h) return X_ENOMEM;
    bool installed = false;
    int32_t rc = install_ops(vector, h.get(), &installed);
    // installed false with rc 0 means the engine keeps no snapshots. h is then freed with nothing
    // allocated.
    if (rc != 0 || !installed) return rc;
    h->pool = conn->pool;
    rc = h->ops.alloc_libname(&k_callbacks, conn, h->pool, &h->libname);
    if (rc == 0) rc = keep_holder(conn, h);
    // Runs after a failed allocation or a failed keep_holder. After a successful keep, h is empty
    // and this step is skipped.
    if (rc != 0 && h) h->ops.free_libname(nullptr, nullptr, h->pool, &h->libname);
    return rc;
}

int32_t take_open_snapshots(dbms_vector* vector, stmt_ctx* open) {
    if (!open) return HOST_EBADARG;
    if (!open->conn) return 0;  // no library, no LIBNAME values to keep
    std::unique_ptr<snapshot_holder> h(new (std::nothrow) snapshot_holder);
    if (!h) return X_ENOMEM;
    bool installed = false;
    int32_t rc = install_ops(vector, h.get(), &installed);
    if (rc != 0 || !installed) return rc;
    h->pool = open->pool;
    h->open = true;
    // pair points into the holder itself. The holder is owned by unique_ptr inside a map node, so
    // these pointers stay valid until release_holder.
    h->pair = opt_snapshot_pair{&h->libname, &h->dataset};
    rc = h->ops.alloc_all(&k_callbacks, open, h->pool, &h->pair);
    if (rc == 0) rc = keep_holder(open, h);
    if (rc != 0 && h) h->ops.free_all(nullptr, nullptr, h->pool, &h->pair);
    return rc;
}

void release_library_snapshot(conn_block* conn) { release_holder(conn); }
void release_open_snapshots(stmt_ctx* open) { release_holder(open); }

const opt_snapshot* library_snapshot(const conn_block* conn) {
    std::lock_guard lock(g_mutex);
    auto it = holders().find(conn);
    // A holder of the other kind kept under the same owner also gives null. The pointer returned
    // lasts only until the owner's release.
    return it == holders().end() || it->second->open ? nullptr : &it->second->libname;
}

const opt_snapshot_pair* open_snapshots(const stmt_ctx* open) {
    std::lock_guard lock(g_mutex);
    auto it = holders().find(open);
    return it == holders().end() || !it->second->open ? nullptr : &it->second->pair;
}

const option_value_snapshot* snapshot_entry(const opt_snapshot* snapshot, int32_t index) {
    // A negative index, an index at or past count, or a snapshot with no block gives null.
    if (!snapshot || !snapshot->block || index < 0 || index >= snapshot->count) return nullptr;
    return static_cast<const option_value_snapshot*>(snapshot->block) + index;
}
