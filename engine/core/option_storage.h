// Storage of DRAVELLO's option-value snapshots: the driver allocates and
// releases the blocks, since only it knows its tables' sizes, and lets
// DRAVELLO's fill write them. duoptops (slot 619) installs the four
// operations into DRAVELLO's storage-operations record.
//
// Each allocation sets both the snapshot's block and its release pointer,
// so a release frees what was allocated even when no fill ran; whenever a
// block is freed, the snapshot's pointers and count are cleared, so a later
// release never frees it twice. Blocks come from the pool given, flags 0,
// and go back with the sizes they were allocated with.
//
// optval_alloc_all: the LIBNAME block, then the data-set block (X_ENOMEM for
// either; after the second the LIBNAME block stays with its snapshot for the
// release), then the fills of the open's LIBNAME table (79 entries, count
// set on success) and data-set table (61). A failed fill releases both
// blocks and answers the fill's status. optval_alloc_libname does the
// LIBNAME half for a connection. The release operations answer 0 and free
// only what a snapshot holds. A malformed call (no fill, no tables, tables
// of another size, no pool or snapshot) answers HOST_EBADARG.
#pragma once
#include <cstdint>

#include "host/dravello_callbacks.h"

int32_t duoptops(option_storage_ops* ops);

int32_t optval_alloc_all(const option_fill_callbacks* callbacks, stmt_ctx* open, host_pool* pool,
                         opt_snapshot_pair* snapshots);
int32_t optval_free_all(const void* unused1, const void* unused2, host_pool* pool, opt_snapshot_pair* snapshots);
int32_t optval_alloc_libname(const option_fill_callbacks* callbacks, conn_block* conn, host_pool* pool,
                             opt_snapshot* libname);
int32_t optval_free_libname(const void* unused1, const void* unused2, host_pool* pool, opt_snapshot* libname);
