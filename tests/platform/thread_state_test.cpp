// What the stand-in host keeps per thread and how it reports misuse: wait
// limits end waits, injected failures, message texts and the task's named
// values belong to the thread that made them, locks used wrongly and
// threads left running are counted.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/encodings.h"
#include "host/host_lock.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using namespace std::chrono_literals;

class ThreadState : public HostTest {
protected:
    host_toolkit* tk() { return hv->toolkit; }
    watchdog guard{30s};
};

TEST_F(ThreadState, AWaitLimitEndsEveryKindOfWaitWithATimeOut) {
    host_event_link link{};
    host_wait_area area{};
    ASSERT_EQ(host_call<svc::event_init>(hv, &link, &area), 0);
    host_event_desc desc{};
    desc.link = &link;
    host_event* ev = tk()->ops->create_event(tk(), &desc);
    host_thread_params params{};
    params.routine = [](void*) -> int32_t { return 0; };
    host_thread* th = tk()->ops->create_thread(tk(), &params);
    ASSERT_NE(th, nullptr);

    standin::set_wait_limit(40);
    const auto start = std::chrono::steady_clock::now();
    host_wait_area* list[] = {&area};
    int32_t index = 5;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), TK_TIMEOUT);
    EXPECT_EQ(index, -1);
    index = 5;
    EXPECT_EQ(th->ops->wait(th, 1, &ev, &index, 0, -1), TK_TIMEOUT);
    EXPECT_EQ(index, -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);

    // A posted event still answers at once, and the limit is this thread's only.
    ev->ops->post(ev, 3);
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), 0);
    EXPECT_EQ(index, 0);
    ev->ops->reset(ev);
    std::thread other([&] {
        host_wait_area* l[] = {&area};
        int32_t i = -1;
        EXPECT_EQ(host_call<svc::wtgwait>(hv, &i, 1, 1, l), 0);  // no limit: waits for the post
        EXPECT_EQ(i, 0);
    });
    std::this_thread::sleep_for(80ms);
    ev->ops->post(ev, 0);
    other.join();
    standin::set_wait_limit(-1);
    th->ops->release(th);
    ev->ops->release(ev);
}

TEST_F(ThreadState, InjectedFailuresFireOnlyOnTheThreadThatAskedForThem) {
    host_pool* pool = nullptr;
    ASSERT_EQ(host_call<svc::pool_create>(hv, &pool, 0, 0, 0, hv->task), 0);
    standin::fail_allocation(1);
    standin::fail_object(1);
    standin::fail_conversion(1, TC_BADCHAR);
    std::thread other([&] {
        EXPECT_NE(pool_alloc(pool, 8, 0), nullptr);
        host_event* ev = tk()->ops->create_event(tk(), nullptr);
        EXPECT_NE(ev, nullptr);
        if (ev) ev->ops->release(ev);
        char out[8];
        int32_t length = sizeof out, status = 0;
        EXPECT_EQ(host_call<svc::transcode>(hv, "ab", 2, ENC_UTF8, out, &length, ENC_LATIN1, &status), 0);
        EXPECT_EQ(standin::allocations_made(), 1);
    });
    other.join();

    EXPECT_EQ(pool_alloc(pool, 8, 0), nullptr);
    EXPECT_NE(pool_alloc(pool, 8, 0), nullptr);  // once only
    EXPECT_EQ(tk()->ops->create_event(tk(), nullptr), nullptr);
    host_transcoder* tc = tk()->ops->nls_create_transcoder(tk(), ENC_UTF8, ENC_UTF16);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(standin::objects_made(), 2);
    char out[16];
    int64_t out_bytes = 9;
    EXPECT_EQ(tc->ops->convert(tc, "ab", 2, out, sizeof out, &out_bytes, nullptr), TC_BADCHAR);
    EXPECT_EQ(out_bytes, 0);
    standin::fail_conversion(2, X_ENOMEM);
    EXPECT_EQ(tc->ops->convert(tc, "ab", 2, out, sizeof out, &out_bytes, nullptr), 0);
    EXPECT_EQ(out_bytes, 4);
    int32_t length = 8, status = 0;
    EXPECT_EQ(host_call<svc::transcode>(hv, "ab", 2, ENC_UTF8, out, &length, ENC_LATIN1, &status), X_ENOMEM);
    EXPECT_EQ(status, X_ENOMEM);
    tc->ops->release(tc);
}

TEST_F(ThreadState, MessageParametersAreTheCallingThreadsOwn) {
    host_call<svc::set_msg_params>(hv, 1, "mine", int32_t{5});
    std::thread other([&] {
        EXPECT_TRUE(standin::message_params().empty());
        host_call<svc::set_msg_params>(hv, 1, "theirs", int32_t{7});
    });
    other.join();
    EXPECT_EQ(standin::message_params(), std::vector<std::string>{"mine"});
}

TEST_F(ThreadState, NamedValuesOfTheTaskAreTheCallingThreadsOwn) {
    host_call<svc::named_value_set>(hv, hv->task, 1, "DB2_HSTMT", 9, uint64_t{11});
    std::thread other([&] {
        uint64_t value = 7;
        host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &value, 0);
        EXPECT_EQ(value, 0u);
        host_call<svc::named_value_set>(hv, hv->task, 1, "DB2_HSTMT", 9, uint64_t{22});
    });
    other.join();
    uint64_t value = 0;
    host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &value, 0);
    EXPECT_EQ(value, 11u);
}

TEST_F(ThreadState, ALockUsedWronglyIsMisuse) {
    host_lock never_initialised{};
    host_lock_acquire(hv, &never_initialised);
    EXPECT_EQ(standin::misuse_count(), 1);
    host_lock_release(hv, &never_initialised);  // taken as initialised by now: a plain release
    EXPECT_EQ(standin::misuse_count(), 1);

    host_lock lock{};
    host_call<svc::lock_init>(hv, &lock);
    host_lock_release(hv, &lock);  // nobody holds it
    EXPECT_EQ(standin::misuse_count(), 2);
    EXPECT_EQ(lock.word, HOST_LOCK_FREE);
    host_lock_acquire(hv, &lock);
    host_lock_release(hv, &lock);
    EXPECT_EQ(standin::misuse_count(), 2);
    expected_misuse = 2;
}

TEST_F(ThreadState, AThreadStillRunningAtHostStopIsMisuse) {
    static std::atomic<bool> running{false}, release{false};
    running = false;
    release = false;
    host_thread_params params{};
    params.routine = [](void*) -> int32_t {
        running = true;
        while (!release) std::this_thread::sleep_for(5ms);
        return 0;
    };
    host_thread* th = tk()->ops->create_thread(tk(), &params);
    ASSERT_NE(th, nullptr);
    while (!running) std::this_thread::sleep_for(1ms);  // a thread never started is simply not run
    const int64_t before = standin::misuse_total();
    std::thread ender([] {
        std::this_thread::sleep_for(3s);  // past the host's patience (2 s)
        release = true;
    });
    standin::host_stop();
    EXPECT_EQ(standin::misuse_total() - before, 1);
    ender.join();
    std::this_thread::sleep_for(50ms);  // the thread sees the release and ends
    expected_misuse = 1;
}

TEST_F(ThreadState, NlsHandlesAndFormatLookUps) {
    host_nls_handle* h = tk()->ops->nls_get_handle(tk(), ENC_UTF8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tk()->ops->nls_get_handle(tk(), 999), nullptr);
    EXPECT_EQ(standin::objects_outstanding(), 1);
    h->ops->release(h);
    EXPECT_EQ(standin::objects_outstanding(), 0);

    char name[32];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "yymmddn", 7);
    format_routine_info info{};
    EXPECT_EQ(host_call<svc::find_routine>(hv, name, 32, ROUTINE_FORMAT, hv->task, &info), 0);
    EXPECT_NE(info.handle, 0);
    format_routine_info other{};
    EXPECT_EQ(host_call<svc::find_routine>(hv, "YYMMDD", 32, ROUTINE_FORMAT, hv->task, &other), 0);
    EXPECT_NE(other.handle, info.handle);
    EXPECT_LT(host_call<svc::find_routine>(hv, "YYMMDDN", 32, ROUTINE_INFORMAT, hv->task, &other), 0);
    EXPECT_LT(host_call<svc::find_routine>(hv, "NOSUCH", 32, ROUTINE_FORMAT, hv->task, &other), 0);
    standin::fault_set("find_routine:YYMMDD", static_cast<int32_t>(0x80001234u));
    EXPECT_EQ(host_call<svc::find_routine>(hv, "YYMMDD", 32, ROUTINE_FORMAT, hv->task, &other),
              static_cast<int32_t>(0x80001234u));
}

}  // namespace
