// The host_lock: the libraries' fast path and the host's slow path keep
// one counter consistent across threads, with and without an owner node.
#include <thread>
#include <vector>

#include "host/host_lock.h"
#include "host_test_support.h"

namespace {

using Locks = HostTest;

void hammer(const host_vector* hv, host_lock* lock, long* counter) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([=] {
            for (int i = 0; i < 20000; ++i) {
                host_lock_acquire(hv, lock);
                long v = *counter;
                *counter = v + 1;
                host_lock_release(hv, lock);
            }
        });
    for (auto& th : threads) th.join();
}

TEST_F(Locks, ContendedLockKeepsTheCounterExact) {
    watchdog guard{std::chrono::seconds(60)};
    host_lock lock{};
    host_call<svc::lock_init>(hv, &lock);
    EXPECT_EQ(lock.word, HOST_LOCK_FREE);
    EXPECT_EQ(lock.owner, nullptr);
    long counter = 0;
    hammer(hv, &lock, &counter);
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(lock.word, HOST_LOCK_FREE);  // the fast path works again afterwards
}

TEST_F(Locks, AnOwnerNodeSendsEverythingThroughTheSlowPath) {
    watchdog guard{std::chrono::seconds(60)};
    host_lock lock{};
    host_call<svc::lock_init>(hv, &lock);
    lock.owner = host_call<svc::lock_node_new>(hv, &lock);
    ASSERT_NE(lock.owner, nullptr);
    long counter = 0;
    hammer(hv, &lock, &counter);
    EXPECT_EQ(counter, 80000);
}

}  // namespace
