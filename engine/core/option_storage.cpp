// The option-value snapshot blocks: allocation, fill through DRAVELLO, release.
#include "engine/core/option_storage.h"

#include "host/status_codes.h"

namespace {

void forget(opt_snapshot* snapshot) {
    snapshot->count = 0;
    snapshot->block = nullptr;
    snapshot->release = nullptr;
}

int32_t allocate(host_pool* pool, opt_snapshot* snapshot, int64_t bytes) {
    void* block = pool_alloc(pool, bytes, 0);
    if (!block) return X_ENOMEM;
    snapshot->count = 0;
    snapshot->block = block;
    snapshot->release = block;
    return 0;
}

void release(host_pool* pool, opt_snapshot* snapshot, int64_t bytes) {
    if (!snapshot || !snapshot->block) return;
    pool_free(pool, snapshot->release ? snapshot->release : snapshot->block, bytes, 0);
    forget(snapshot);
}

// The driver table of a pair, when it is the table of the level.
const optentry* level_table(const optpair& pair, int32_t count) {
    return pair.driver_table && pair.driver_count == count ? pair.driver_table : nullptr;
}

int32_t fill(const option_fill_callbacks* callbacks, const optentry* table, int32_t count, opt_snapshot* snapshot,
             host_pool* pool) {
    const int32_t rc = callbacks->fill(table, count, snapshot->block, pool);
    if (rc == 0) snapshot->count = count;
    return rc;
}

}  // namespace

int32_t duoptops(option_storage_ops* ops) {
    if (!ops) return HOST_EBADARG;
    ops->alloc_all = &optval_alloc_all;
    ops->free_all = &optval_free_all;
    ops->alloc_libname = &optval_alloc_libname;
    ops->free_libname = &optval_free_libname;
    return 0;
}

int32_t optval_alloc_all(const option_fill_callbacks* callbacks, stmt_ctx* open, host_pool* pool,
                         opt_snapshot_pair* snapshots) {
    if (!callbacks || !callbacks->fill || !open || !open->conn || !pool || !snapshots || !snapshots->libname ||
        !snapshots->dataset)
        return HOST_EBADARG;
    const optentry* libname_table = level_table(open->conn->libname_opts, LIBNAME_OPTION_COUNT);
    const optentry* dataset_table = level_table(open->dataset_opts, DATASET_OPTION_COUNT);
    if (!libname_table || !dataset_table) return HOST_EBADARG;

    int32_t rc = allocate(pool, snapshots->libname, LIBNAME_SNAPSHOT_BYTES);
    if (rc == 0) rc = allocate(pool, snapshots->dataset, DATASET_SNAPSHOT_BYTES);
    if (rc != 0) return rc;
    rc = fill(callbacks, libname_table, LIBNAME_OPTION_COUNT, snapshots->libname, pool);
    if (rc == 0) rc = fill(callbacks, dataset_table, DATASET_OPTION_COUNT, snapshots->dataset, pool);
    if (rc != 0) {
        release(pool, snapshots->libname, LIBNAME_SNAPSHOT_BYTES);
        release(pool, snapshots->dataset, DATASET_SNAPSHOT_BYTES);
    }
    return rc;
}

int32_t optval_alloc_libname(const option_fill_callbacks* callbacks, conn_block* conn, host_pool* pool,
                             opt_snapshot* libname) {
    if (!callbacks || !callbacks->fill || !conn || !pool || !libname) return HOST_EBADARG;
    const optentry* table = level_table(conn->libname_opts, LIBNAME_OPTION_COUNT);
    if (!table) return HOST_EBADARG;

    int32_t rc = allocate(pool, libname, LIBNAME_SNAPSHOT_BYTES);
    if (rc == 0) rc = fill(callbacks, table, LIBNAME_OPTION_COUNT, libname, pool);
    if (rc != 0) release(pool, libname, LIBNAME_SNAPSHOT_BYTES);
    return rc;
}

int32_t optval_free_all(const void* /*unused1*/, const void* /*unused2*/, host_pool* pool,
                        opt_snapshot_pair* snapshots) {
    if (!snapshots) return 0;
    if (!pool) return HOST_EBADARG;
    release(pool, snapshots->dataset, DATASET_SNAPSHOT_BYTES);
    release(pool, snapshots->libname, LIBNAME_SNAPSHOT_BYTES);
    return 0;
}

int32_t optval_free_libname(const void* /*unused1*/, const void* /*unused2*/, host_pool* pool, opt_snapshot* libname) {
    if (!libname) return 0;
    if (!pool) return HOST_EBADARG;
    release(pool, libname, LIBNAME_SNAPSHOT_BYTES);
    return 0;
}
