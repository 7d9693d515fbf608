// Pools: zero-filled blocks, accounting, destroy frees everything, and the
// nth-allocation failure that the failure sweeps of the other areas use.
#include <cstring>

#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Pools = HostTest;

host_pool* new_pool(const host_vector* hv) {
    host_pool* pool = nullptr;
    EXPECT_EQ(host_call<svc::pool_create>(hv, &pool, 28192, 8048, 2, hv->task), 0);
    return pool;
}

TEST_F(Pools, BlocksComeBackZeroFilledWhateverTheFlags) {
    host_pool* pool = new_pool(hv);
    for (uint32_t flags : {0u, POOL_ZERO, POOL_ZERO6, POOL_OPTION_TABLE}) {
        auto* block = static_cast<unsigned char*>(pool_alloc(pool, 512, flags));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 512; ++i) ASSERT_EQ(block[i], 0) << "flags " << flags;
        std::memset(block, 0xAB, 512);
        pool_free(pool, block, 512);
    }
    EXPECT_EQ(host_call<svc::pool_destroy>(hv, pool), 0);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(Pools, AccountingFollowsBlocksAndPoolsAndDestroyFreesTheRest) {
    host_pool* a = new_pool(hv);
    host_pool* b = new_pool(hv);
    EXPECT_EQ(standin::pools_outstanding(), 2);
    void* a1 = pool_alloc(a, 10, 0);
    pool_alloc(a, 20, 0);
    void* b1 = pool_alloc(b, 30, 0);
    EXPECT_EQ(standin::blocks_outstanding(), 3);
    EXPECT_EQ(standin::allocations_made(), 5);  // two pool creations, three blocks
    pool_free(a, a1, -1, POOL_FREE_UNSIZED);
    pool_free(b, b1, 30);
    EXPECT_EQ(standin::blocks_outstanding(), 1);
    EXPECT_EQ(host_call<svc::pool_destroy>(hv, a), 0);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
    EXPECT_EQ(standin::pools_outstanding(), 1);
    EXPECT_EQ(host_call<svc::pool_destroy>(hv, b), 0);
    EXPECT_EQ(standin::pools_outstanding(), 0);
    EXPECT_EQ(host_call<svc::pool_destroy>(hv, b), HOST_EBADARG);
}

TEST_F(Pools, MisuseIsCountedNotTakenForAFree) {
    host_pool* a = new_pool(hv);
    host_pool* b = new_pool(hv);
    void* block = pool_alloc(a, 16, 0);
    pool_free(b, block, 16);  // the wrong pool
    EXPECT_EQ(standin::blocks_outstanding(), 1);
    pool_free(a, block, 8);  // the wrong size: freed, but counted
    EXPECT_EQ(standin::blocks_outstanding(), 0);
    EXPECT_EQ(standin::pool_misuse_count(), 2);
    EXPECT_EQ(standin::misuse_count(), 2);
    expected_misuse = 2;
}

TEST_F(Pools, ReallocKeepsTheContentsAndZeroesTheGrowth) {
    host_pool* pool = new_pool(hv);
    auto* block = static_cast<char*>(pool_alloc(pool, 4, 0));
    std::memcpy(block, "abcd", 4);
    auto* grown = static_cast<char*>(host_call<svc::pool_realloc>(hv, pool, block, 4, 2052, 0));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    EXPECT_EQ(grown[2051], 0);
    EXPECT_EQ(standin::blocks_outstanding(), 1);
}

TEST_F(Pools, TheNthAllocationFailsOnceCountingEveryKind) {
    host_pool* pool = new_pool(hv);
    toolkit_pool* tk = hv->toolkit->ops->create_pool(hv->toolkit, nullptr, 0, "test");
    ASSERT_NE(tk, nullptr);

    standin::fail_allocation(3);
    EXPECT_NE(pool_alloc(pool, 8, 0), nullptr);              // 1
    EXPECT_NE(tk->ops->allocate(tk, 8, TKPOOL_ZERO), nullptr);  // 2
    EXPECT_EQ(pool_alloc(pool, 8, 0), nullptr);              // 3 fails
    EXPECT_NE(pool_alloc(pool, 8, 0), nullptr);              // once only

    standin::fail_allocation(1);
    host_pool* none = nullptr;
    EXPECT_EQ(host_call<svc::pool_create>(hv, &none, 1, 1, 2, hv->task), X_ENOMEM);
    EXPECT_EQ(none, nullptr);
    standin::fail_allocation(1);
    EXPECT_EQ(hv->toolkit->ops->create_pool(hv->toolkit, nullptr, 0, "x"), nullptr);
    standin::fail_allocation(1);
    EXPECT_EQ(tk->ops->allocate(tk, 8, 0), nullptr);

    standin::fail_allocation(0);
    EXPECT_NE(pool_alloc(pool, 8, 0), nullptr);
}

TEST_F(Pools, ToolkitPoolsZeroFillReallocateAndReleaseEverything) {
    toolkit_pool* tk = hv->toolkit->ops->create_pool(hv->toolkit, nullptr, 0, "Azure loader");
    auto* p = static_cast<char*>(tk->ops->allocate(tk, 3, TKPOOL_ZERO));
    std::memcpy(p, "xyz", 3);
    auto* q = static_cast<char*>(tk->ops->reallocate(tk, p, 100));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "xyz", 3), 0);
    EXPECT_EQ(q[99], 0);
    tk->ops->allocate(tk, 50, 0);
    EXPECT_EQ(standin::blocks_outstanding(), 2);
    tk->ops->release(tk);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
    EXPECT_EQ(standin::pools_outstanding(), 0);
}

TEST_F(Pools, PoolCreateFaultAnswersItsStatus) {
    standin::fault_set("pool_create", HOST_EREFUSED);
    host_pool* pool = reinterpret_cast<host_pool*>(1);
    EXPECT_EQ(host_call<svc::pool_create>(hv, &pool, 1, 1, 2, hv->task), HOST_EREFUSED);
    EXPECT_EQ(pool, nullptr);
}

TEST(PoolsAcrossHosts, HostStopReleasesPoolsLeftBehind) {
    host_vector* hv = standin::host_start();
    host_pool* pool = nullptr;
    host_call<svc::pool_create>(hv, &pool, 1, 1, 2, hv->task);
    pool_alloc(pool, 100, 0);
    standin::host_stop();
    standin::host_start();
    EXPECT_EQ(standin::pools_outstanding(), 0);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
    EXPECT_EQ(standin::allocations_made(), 0);
    standin::host_stop();
}

}  // namespace
