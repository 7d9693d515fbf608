// Option-value snapshots: the driver's storage operations allocate and
// release the blocks with the sizes the stand-in pool checks, a failed fill
// or allocation leaves nothing that a later release could free twice or
// miss, and DRAVELLO takes the snapshots of libraries and opens through them.
#include <cstring>

#include "engine/core/option_storage.h"
#include "host/host_services.h"
#include "platform/dravello/option_snapshots.h"
#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

// A fill that fails for the table of one size, and counts its calls.
int32_t g_fail_count = 0;
int32_t g_fail_status = 0;
int g_fills = 0;
int32_t scripted_fill(const optentry*, int32_t count, void*, host_pool*) {
    ++g_fills;
    return count == g_fail_count ? g_fail_status : 0;
}
constexpr option_fill_callbacks k_scripted = {{}, &scripted_fill};

class OptionStorage : public options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        g_fail_count = 0;
        g_fail_status = 0;
        g_fills = 0;
        ASSERT_EQ(library("DB=mydsn"), 0);
        ASSERT_EQ(dataset("READBUFF=5", lib_), 0);
        const host_vector* hv = standin::host();
        ASSERT_EQ(host_call<svc::pool_create>(hv, &pool_, 1024, 1024, 2, hv->task), 0);
        blocks_ = standin::blocks_outstanding();
    }
    void TearDown() override {
        host_call<svc::pool_destroy>(standin::host(), pool_);
        options_host::TearDown();
    }

    void expect_empty(const opt_snapshot& s) {
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.block, nullptr);
        EXPECT_EQ(s.release, nullptr);
    }

    host_pool* pool_ = nullptr;
    int64_t blocks_ = 0;
};

TEST_F(OptionStorage, DuoptopsInstallsTheFourOperationsInTheirSlots) {
    option_storage_ops ops{};
    void* const dravello_own = reinterpret_cast<void*>(0x1234);
    for (void*& s : ops.dravello_slots) s = dravello_own;
    ASSERT_EQ(duoptops(&ops), 0);
    EXPECT_EQ(ops.alloc_all, &optval_alloc_all);
    EXPECT_EQ(ops.free_all, &optval_free_all);
    EXPECT_EQ(ops.alloc_libname, &optval_alloc_libname);
    EXPECT_EQ(ops.free_libname, &optval_free_libname);
    for (void* s : ops.dravello_slots) EXPECT_EQ(s, dravello_own);
    EXPECT_EQ(duoptops(nullptr), HOST_EBADARG);
}

TEST_F(OptionStorage, BothBlocksAreFilledAndReleasedWithTheirSizes) {
    opt_snapshot lib{}, ds{};
    opt_snapshot_pair pair{&lib, &ds};
    ASSERT_EQ(optval_alloc_all(&k_scripted, ds_, pool_, &pair), 0);
    EXPECT_EQ(g_fills, 2);
    EXPECT_EQ(lib.count, 79);
    EXPECT_EQ(ds.count, 61);
    EXPECT_EQ(standin::block_size(pool_, lib.block), 288192);
    EXPECT_EQ(standin::block_size(pool_, ds.block), 222528);
    EXPECT_EQ(lib.release, lib.block);
    ASSERT_EQ(optval_free_all(nullptr, nullptr, pool_, &pair), 0);
    expect_empty(lib);
    expect_empty(ds);
    EXPECT_EQ(optval_free_all(nullptr, nullptr, pool_, &pair), 0);  // nothing left to free twice

    opt_snapshot alone{};
    ASSERT_EQ(optval_alloc_libname(&k_scripted, lib_, pool_, &alone), 0);
    EXPECT_EQ(alone.count, 79);
    EXPECT_EQ(standin::block_size(pool_, alone.block), 288192);
    ASSERT_EQ(optval_free_libname(nullptr, nullptr, pool_, &alone), 0);
    expect_empty(alone);
    EXPECT_EQ(standin::blocks_outstanding(), blocks_);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(OptionStorage, FailuresLeaveNothingToFreeTwiceAndNothingUnfreed) {
    struct failure_case {
        const char* label;
        int32_t fail_count;    // the fill of the table of this size fails
        int64_t fail_alloc;    // this allocation fails; 0 none
        int32_t status;
        bool libname_kept;     // the LIBNAME block stays for the release
    };
    const int32_t fill_status = status_of(0x80001234u);
    const failure_case cases[] = {
        {"data-set fill after the LIBNAME fill", 61, 0, fill_status, false},
        {"LIBNAME fill", 79, 0, fill_status, false},
        {"LIBNAME block", 0, 1, X_ENOMEM, false},
        {"data-set block: the fill never ran", 0, 2, X_ENOMEM, true},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.label);
        g_fail_count = c.fail_count;
        g_fail_status = fill_status;
        opt_snapshot lib{}, ds{};
        opt_snapshot_pair pair{&lib, &ds};
        standin::fail_allocation(c.fail_alloc);
        EXPECT_EQ(optval_alloc_all(&k_scripted, ds_, pool_, &pair), c.status);
        standin::fail_allocation(0);
        expect_empty(ds);
        if (c.libname_kept) {
            EXPECT_EQ(lib.count, 0);
            EXPECT_NE(lib.release, nullptr);
            EXPECT_EQ(standin::blocks_outstanding(), blocks_ + 1);
        } else {
            expect_empty(lib);
            EXPECT_EQ(standin::blocks_outstanding(), blocks_);
        }
        EXPECT_EQ(optval_free_all(nullptr, nullptr, pool_, &pair), 0);
        expect_empty(lib);
        EXPECT_EQ(standin::blocks_outstanding(), blocks_);
    }

    // The LIBNAME operation alone.
    for (int64_t fail_alloc : {0, 1}) {
        SCOPED_TRACE(fail_alloc);
        g_fail_count = fail_alloc ? 0 : 79;
        opt_snapshot alone{};
        standin::fail_allocation(fail_alloc);
        EXPECT_EQ(optval_alloc_libname(&k_scripted, lib_, pool_, &alone), fail_alloc ? X_ENOMEM : fill_status);
        standin::fail_allocation(0);
        expect_empty(alone);
        EXPECT_EQ(optval_free_libname(nullptr, nullptr, pool_, &alone), 0);
        EXPECT_EQ(standin::blocks_outstanding(), blocks_);
    }
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(OptionStorage, MalformedCallsAllocateNothing) {
    opt_snapshot lib{}, ds{};
    opt_snapshot_pair pair{&lib, &ds};
    opt_snapshot_pair half{&lib, nullptr};
    const option_fill_callbacks no_fill{};
    EXPECT_EQ(optval_alloc_all(nullptr, ds_, pool_, &pair), HOST_EBADARG);
    EXPECT_EQ(optval_alloc_all(&no_fill, ds_, pool_, &pair), HOST_EBADARG);
    EXPECT_EQ(optval_alloc_all(&k_scripted, ds_, nullptr, &pair), HOST_EBADARG);
    EXPECT_EQ(optval_alloc_all(&k_scripted, ds_, pool_, &half), HOST_EBADARG);
    stmt_ctx orphan = *ds_;
    orphan.conn = nullptr;
    EXPECT_EQ(optval_alloc_all(&k_scripted, &orphan, pool_, &pair), HOST_EBADARG);
    // A table of the other level would be filled past its end.
    conn_block wrong = *lib_;
    wrong.libname_opts = ds_->dataset_opts;
    EXPECT_EQ(optval_alloc_libname(&k_scripted, &wrong, pool_, &lib), HOST_EBADARG);
    EXPECT_EQ(g_fills, 0);
    EXPECT_EQ(standin::blocks_outstanding(), blocks_);
    // Releases of nothing.
    EXPECT_EQ(optval_free_all(nullptr, nullptr, pool_, nullptr), 0);
    EXPECT_EQ(optval_free_all(nullptr, nullptr, pool_, &half), 0);
    EXPECT_EQ(optval_free_libname(nullptr, nullptr, pool_, &lib), 0);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

// ---- through the stand-in DRAVELLO --------------------------------------------

class DravelloSnapshots : public options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        vector_->set_slot(SLOT_DUOPTOPS, reinterpret_cast<const void*>(&duoptops));
    }
};

TEST_F(DravelloSnapshots, LibrariesAndOpensKeepSnapshotsOfTheirValues) {
    ASSERT_EQ(library("DB=mydsn UID=me PWD=\"my secret\" READBUFF=250"), 0);
    const opt_snapshot* lib_snap = library_snapshot(lib_);
    ASSERT_NE(lib_snap, nullptr);
    EXPECT_EQ(lib_snap->count, 79);
    EXPECT_EQ(standin::block_size(lib_->pool, lib_snap->block), LIBNAME_SNAPSHOT_BYTES);
    const option_value_snapshot* db = snapshot_entry(lib_snap, LIB_DB);
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(db->name, "DB");
    EXPECT_STREQ(db->text, "mydsn");
    EXPECT_EQ(db->present, 1);
    EXPECT_EQ(db->given, 1);
    EXPECT_EQ(snapshot_entry(lib_snap, LIB_READBUFF)->value_length, 250);
    // A secret is not copied in the clear.
    const option_value_snapshot* pwd = snapshot_entry(lib_snap, LIB_PWD);
    EXPECT_STREQ(pwd->text, "XXXXXXX");
    EXPECT_EQ(pwd->flags & SNAPSHOT_SECRET, SNAPSHOT_SECRET);
    EXPECT_EQ(::memmem(lib_snap->block, LIBNAME_SNAPSHOT_BYTES, "my secret", 9), nullptr);

    const int64_t blocks = standin::blocks_outstanding();
    ASSERT_EQ(dataset("READBUFF=7", lib_), 0);
    const stmt_ctx* open = ds_;
    const opt_snapshot_pair* pair = open_snapshots(open);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->libname->count, 79);
    EXPECT_EQ(pair->dataset->count, 61);
    EXPECT_EQ(standin::block_size(ds_->pool, pair->dataset->block), DATASET_SNAPSHOT_BYTES);
    EXPECT_EQ(snapshot_entry(pair->dataset, DS_READBUFF)->value_length, 7);
    EXPECT_STREQ(snapshot_entry(pair->libname, LIB_DB)->text, "mydsn");

    // An open of no library has no LIBNAME values to keep.
    stmt_ctx* lone = nullptr;
    ASSERT_EQ(dataset("READBUFF=7", nullptr, &lone), 0);
    EXPECT_EQ(open_snapshots(lone), nullptr);

    const conn_block* released = lib_;
    release_all();
    EXPECT_EQ(library_snapshot(released), nullptr);
    EXPECT_EQ(open_snapshots(open), nullptr);
    EXPECT_LT(standin::blocks_outstanding(), blocks);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(DravelloSnapshots, AFailedFillFailsTheAssignOrOpenAndIsReleased) {
    const int32_t fault = status_of(0x80004321u);
    standin::fault_set("option_fill:79", fault);
    conn_block* conn = nullptr;
    EXPECT_EQ(library("DB=x", 0, &conn), fault);
    EXPECT_EQ(conn, nullptr);
    standin::fault_set("option_fill:79", 0);

    ASSERT_EQ(library("DB=x"), 0);
    standin::fault_set("option_fill:61", fault);
    stmt_ctx* ctx = nullptr;
    EXPECT_EQ(dataset("READBUFF=1", lib_, &ctx), fault);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(DravelloSnapshots, EveryFailingAllocationIsReportedAndReleasedOnce) {
    const int64_t blocks = standin::blocks_outstanding();
    int failing = 0;
    for (int64_t n = 1;; ++n) {
        ASSERT_LT(n, 5000) << "never succeeded";
        const int64_t before = standin::allocations_made();
        standin::fail_allocation(n);
        conn_block* conn = nullptr;
        stmt_ctx* ctx = nullptr;
        int32_t rc = library("DB=x UID=u", 0, &conn);
        if (rc == 0) rc = dataset("READBUFF=1", conn, &ctx);
        const int64_t made = standin::allocations_made() - before;
        standin::fail_allocation(0);
        if (rc == 0) {
            EXPECT_LT(made, n);
            ASSERT_NE(open_snapshots(ctx), nullptr);
            break;
        }
        ++failing;
        ASSERT_EQ(rc, X_ENOMEM) << "allocation " << n;
        if (conn) {
            EXPECT_NE(library_snapshot(conn), nullptr);
        }
        release_all();
        EXPECT_EQ(standin::blocks_outstanding(), blocks) << "allocation " << n;
    }
    EXPECT_GT(failing, 4);
    release_all();
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(DravelloSnapshots, TheFillRefusesABlockTooSmallForItsEntries) {
    ASSERT_EQ(library("DB=x"), 0);
    void* small = pool_alloc(lib_->pool, 100, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(fill_option_snapshots(lib_->libname_opts.driver_table, 79, small, lib_->pool), HOST_EBADARG);
    int64_t on_stack[8] = {};
    EXPECT_EQ(fill_option_snapshots(lib_->libname_opts.driver_table, 1, on_stack, lib_->pool), HOST_EBADARG);
    pool_free(lib_->pool, small, 100);
}

}  // namespace
