// Objects the host hands out. Each is a record whose first word is its
// operation table; operations take the object first.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_pool;
struct host_pool_ops {
    // A block is zero-filled when flags has POOL_ZERO; otherwise its
    // contents are undefined.
    void* (*allocate)(host_pool* pool, int64_t size, uint32_t flags);
    // size may be -1 (with flags 4) when the caller does not know it.
    void (*free)(host_pool* pool, void* block, int64_t size, uint32_t flags);
};
struct host_pool {
    const host_pool_ops* ops;
};
inline constexpr uint32_t POOL_ZERO = 2;
inline constexpr uint32_t POOL_ZERO6 = 6;
inline constexpr uint32_t POOL_OPTION_TABLE = 0x2000;
inline constexpr uint32_t POOL_FREE_UNSIZED = 4;

inline void* pool_alloc(host_pool* pool, int64_t size, uint32_t flags) {
    return pool->ops->allocate(pool, size, flags);
}
inline void pool_free(host_pool* pool, void* block, int64_t size, uint32_t flags = 0) {
    if (block) pool->ops->free(pool, block, size, flags);
}

struct toolkit_pool;
struct toolkit_pool_ops {
    void* (*allocate)(toolkit_pool* pool, int64_t size, uint32_t flags);  // 0x80000000 = zero-filled
    void (*free)(toolkit_pool* pool, void* block);
    void* (*reallocate)(toolkit_pool* pool, void* block, int64_t size);
    void (*release)(toolkit_pool* pool);
};
struct toolkit_pool {
    const toolkit_pool_ops* ops;
};
inline constexpr uint32_t TKPOOL_ZERO = 0x80000000u;

// Status block of a conversion: with flag value 2 set by the caller, a
// conversion that runs out of room reports the full output size.
struct transcode_status {
    uint32_t flags;
    int32_t reserved;
    int64_t needed_bytes;
};

struct host_transcoder;
struct host_transcoder_ops {
    // 0, TC_TOOSMALL (output so far valid), TC_BADCHAR, or another failure.
    int32_t (*convert)(host_transcoder* tc, const void* src, int64_t src_bytes, void* dst,
                       int64_t capacity, int64_t* out_bytes, transcode_status* status);
    void (*release)(host_transcoder* tc);
};
struct host_transcoder {
    const host_transcoder_ops* ops;
};

// The NLS service's handle of one encoding (the toolkit's nls_get_handle).
struct host_nls_handle;
struct host_nls_handle_ops {
    void (*release)(host_nls_handle* handle);
};
struct host_nls_handle {
    const host_nls_handle_ops* ops;
};

struct host_event;
struct host_event_ops {
    void (*reset)(host_event* ev);
    void (*post)(host_event* ev, uint64_t value);
    int32_t (*test)(host_event* ev, uint64_t* value);  // nonzero when posted
    void (*release)(host_event* ev);
};
struct host_event {
    const host_event_ops* ops;
};

// A 32-byte wait area that host_event_init binds to an event's link block;
// wtgwait takes lists of them.
struct host_wait_area {
    uint64_t words[4];
};
static_assert(sizeof(host_wait_area) == 32);
struct host_event_link {
    uint64_t words[3];
};
static_assert(sizeof(host_event_link) == 24);

// Event descriptor handed to the toolkit's event creation (32 bytes, zeroed;
// the second word points at a bound link block or is null).
struct host_event_desc {
    uint64_t flags;
    host_event_link* link;
    uint64_t reserved[2];
};
static_assert(sizeof(host_event_desc) == 32);
static_assert(offsetof(host_event_desc, link) == 8);

struct host_thread;
struct host_thread_ops {
    // Waits until one of the events is posted; index names it. timeout_ms -1 = none.
    int32_t (*wait)(host_thread* th, int32_t count, host_event* const* events, int32_t* index,
                    int32_t reserved, int32_t timeout_ms);
    void (*release)(host_thread* th);
};
struct host_thread {
    const host_thread_ops* ops;
};

// Parameter block of the toolkit's thread creation (80 bytes, zeroed).
struct host_thread_params {
    int32_t (*routine)(void* arg);
    void* arg;
    host_event* start_event;  // the routine runs once this is posted
    host_event* end_event;    // posted when the routine returns
    uint64_t reserved[6];
};
static_assert(sizeof(host_thread_params) == 80);

// The host's lock: a lock word and its owner node. The word holds
// HOST_LOCK_FREE while the fast path may be taken.
struct host_lock_node;
struct host_lock {
    int64_t word;
    host_lock_node* owner;
};
static_assert(sizeof(host_lock) == 16);
inline constexpr int64_t HOST_LOCK_FREE = 0x4239256;
inline constexpr int64_t HOST_LOCK_HELD = 0x4239257;
