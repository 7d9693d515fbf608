// DRAVELLO's records of the host's threaded read: one per read, one per
// read thread, the partition-clause list that the driver fills (data-set
// option 22), and the host-facing request of a threaded read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"

struct yot_info;
struct yot_thread;

// One threaded read.
struct yot_host_read {
    uint32_t flags;        // YOTREAD_*
    yot_info* info;        // set by the driver's set-up, cleared when it fails
    int64_t row_bytes;     // bytes of one rowset row, set by the driver
};
static_assert(offsetof(yot_host_read, flags) == 0);
static_assert(offsetof(yot_host_read, info) == 8);
static_assert(offsetof(yot_host_read, row_bytes) == 16);
static_assert(sizeof(yot_host_read) == 24);
inline constexpr uint32_t YOTREAD_PREPARED = 0x2;

// One read thread.
struct yot_host_thread {
    yot_thread* thread;        // the driver's per-thread record
    yot_host_read* read;
    void* rowset;              // allocated and freed by the driver
    int32_t rowset_size;
    int32_t rows;              // rows in the current block
    int32_t partition;         // 0-based
    int32_t dsn_length;        // nonzero: the thread connects to dsn
    const char* dsn;
    int32_t native_error;      // the error fields the driver fills on a failure
    int64_t message_flag;      // 1: message and message_length hold a text
    const char* message;
    int64_t message_length;
};
static_assert(offsetof(yot_host_thread, thread) == 0);
static_assert(offsetof(yot_host_thread, read) == 8);
static_assert(offsetof(yot_host_thread, rowset) == 16);
static_assert(offsetof(yot_host_thread, rowset_size) == 24);
static_assert(offsetof(yot_host_thread, rows) == 28);
static_assert(offsetof(yot_host_thread, partition) == 32);
static_assert(offsetof(yot_host_thread, dsn) == 40);
static_assert(offsetof(yot_host_thread, native_error) == 48);
static_assert(offsetof(yot_host_thread, message_flag) == 56);
static_assert(sizeof(yot_host_thread) == 80);

// The partition-clause list: DRAVELLO's data-set option 22. The entry's
// value record counts the clauses in its length word and holds the first
// node of the list in the first eight bytes of its parser area (nodes of
// dravello_list_node, the clause as the value text). The driver empties
// the list with dravello_partition_list_clear; DRAVELLO's
// eng_set_option_text adds one clause at the end.
inline constexpr int DRAVELLO_DS_PARTITIONS = 22;

inline optentry* dravello_partition_entry(const optpair* dataset) {
    if (!dataset || !dataset->dravello_table || dataset->dravello_count <= DRAVELLO_DS_PARTITIONS) return nullptr;
    return dataset->dravello_table + DRAVELLO_DS_PARTITIONS;
}
inline int32_t dravello_partition_count(const optentry* entry) {
    return entry && entry->present && entry->value ? entry->value->value.length : 0;
}
inline void dravello_partition_list_clear(optentry* entry) {
    if (!entry) return;
    entry->present = 0;
    if (!entry->value) return;
    entry->value->value.length = 0;
    std::memset(entry->value->parser_area, 0, sizeof(void*));
}

using eng_set_option_text_fn = int32_t (*)(stmt_ctx* ctx, optpair* dataset, int32_t position, const char* text,
                                           int32_t length);

// ---- the host's threaded read (engine_interface_ops::threaded_read) ------

// One block of rows as a read thread fetched it: count rows, each stride
// bytes apart, each row's values at the value offsets of the open's host
// row. Called under the read's delivery lock, so one block at a time. False
// ends the read (enough rows, or nowhere to put them): no partition fetches
// again, none not yet begun begins, and the read returns 0.
using threaded_row_sink = bool (*)(void* sink_arg, int32_t partition, const void* rows, int32_t count,
                                   int64_t stride);

struct threaded_read_request {
    read_request read;          // the table, its options and its columns
    int32_t threads;            // partitions asked for; 0 or less lets the driver choose
    threaded_row_sink sink;     // every block of every thread
    void* sink_arg;
    // Called with the open's cursor before the first row, on the calling
    // thread: the column layout of the rows the sink receives. May be null.
    void (*described)(void* sink_arg, const table_cursor* cursor);
    // Called on each partition's thread once its open is done, before its
    // first block is fetched (the fetch that connects and runs its SELECT).
    // May be null.
    void (*before_first_fetch)(void* sink_arg, int32_t partition);
};

struct threaded_read_result {
    int32_t threads;            // threads that read; 0 when the read ran unthreaded
    int32_t decline;            // the driver's status when it declined to partition, else 0
    int64_t rows;               // rows delivered
    int64_t fetches;            // blocks the read threads fetched (duyotget calls)
    int32_t failed_partition;   // the partition whose thread failed first; -1 none
    int32_t native_error;       // that thread's error fields
    char message[516];
};

// The answer of the driver's question 138 of a threaded read: the primary
// names of the options of a fixed set that the user gave.
inline constexpr int YOT_OPTION_NAME_BYTES = 32;
inline constexpr int YOT_OPTION_LIST_ENTRIES = 17;
struct yot_option_name {
    int16_t length;
    char name[YOT_OPTION_NAME_BYTES];
};
struct yot_option_list {
    int16_t count;
    yot_option_name entries[YOT_OPTION_LIST_ENTRIES];
};
// DRAVELLO's caller object of the driver's questions: it leads to the open.
struct yot_caller {
    stmt_ctx* ctx;
};
