// DRAVELLO's holder of one option-value snapshot block. The driver allocates
// and releases the blocks, since only it knows its option tables' sizes;
// DRAVELLO fills them, one fixed-size snapshot per option-table entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/option_records.h"

struct opt_snapshot {
    int32_t count;  // entries filled: LIBNAME_OPTION_COUNT or DATASET_OPTION_COUNT, 0 before
    int32_t reserved;
    void* block;    // the snapshots
    void* release;  // what the release operations free
};
static_assert(offsetof(opt_snapshot, count) == 0);
static_assert(offsetof(opt_snapshot, block) == 8);
static_assert(offsetof(opt_snapshot, release) == 16);
static_assert(sizeof(opt_snapshot) == 24);

// The LIBNAME and data-set snapshots of an open; either may be absent.
struct opt_snapshot_pair {
    opt_snapshot* libname;
    opt_snapshot* dataset;
};

inline constexpr int64_t OPT_SNAPSHOT_ENTRY_BYTES = 3648;
inline constexpr int64_t LIBNAME_SNAPSHOT_BYTES = LIBNAME_OPTION_COUNT * OPT_SNAPSHOT_ENTRY_BYTES;
inline constexpr int64_t DATASET_SNAPSHOT_BYTES = DATASET_OPTION_COUNT * OPT_SNAPSHOT_ENTRY_BYTES;
static_assert(LIBNAME_SNAPSHOT_BYTES == 288192);
static_assert(DATASET_SNAPSHOT_BYTES == 222528);
