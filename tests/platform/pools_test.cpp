// Pools: zero-filled blocks where asked for, accounting, destroy frees everything, and the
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

bool all_bytes(const void* block, size_t size, unsigned char value) {
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != value) return false;
    return true;
}

bool has_zero_byte(const void* block, size_t size) {
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (p[i] == 0) return true;
    return false;
}

// Only the zeroing flag (2, also in 6) zero-fills; any other block holds no
// zero byte at all, so code that relies on zeroing it did not ask for reads
// garbage in the tests.
TEST_F(Pools, BlocksAreZeroFilledOnlyWhenTheFlagsAskForIt) {
    host_pool* pool = new_pool(hv);
    struct flags_case {
        uint32_t flags;
        bool zeroed;
    } cases[] = {{0, false}, {POOL_ZERO, true}, {POOL_ZERO6, true}, {POOL_OPTION_TABLE, false},
                 {POOL_OPTION_TABLE | POOL_ZERO, true}, {POOL_FREE_UNSIZED, false}};
    for (const flags_case& c : cases) {
        for (int round = 0; round < 2; ++round) {  // the second block may reuse the first's dirtied memory
            auto* block = static_cast<unsigned char*>(pool_alloc(pool, 512, c.flags));
            ASSERT_NE(block, nullptr);
            if (c.zeroed) EXPECT_TRUE(all_bytes(block, 512, 0)) << "flags " << c.flags;
            else EXPECT_FALSE(has_zero_byte(block, 512)) << "flags " << c.flags;
            std::memset(block, c.zeroed ? 0xAB : 0, 512);
            pool_free(pool, block, 512);
        }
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

TEST_F(Pools, ReallocKeepsTheContentsAndDoesNotZeroTheGrowth) {
    host_pool* pool = new_pool(hv);
    auto* block = static_cast<char*>(pool_alloc(pool, 4, POOL_ZERO));
    std::memcpy(block, "abcd", 4);
    auto* grown = static_cast<char*>(host_call<svc::pool_realloc>(hv, pool, block, 4, 2052, 0));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    EXPECT_FALSE(has_zero_byte(grown + 4, 2048));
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

TEST_F(Pools, ToolkitPoolsZeroFillOnAskingReallocateAndReleaseEverything) {
    toolkit_pool* tk = hv->toolkit->ops->create_pool(hv->toolkit, nullptr, 0, "Azure loader");
    auto* p = static_cast<char*>(tk->ops->allocate(tk, 3, TKPOOL_ZERO));
    EXPECT_TRUE(all_bytes(p, 3, 0));
    std::memcpy(p, "xyz", 3);
    auto* q = static_cast<char*>(tk->ops->reallocate(tk, p, 100));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "xyz", 3), 0);
    EXPECT_FALSE(has_zero_byte(q + 3, 97));
    EXPECT_FALSE(has_zero_byte(tk->ops->allocate(tk, 50, 0), 50));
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
