// Events, wait areas, wtgwait and wtgclr across threads; attention raised
// while a thread waits; toolkit threads that wait for their start event.
// Every test runs under a watchdog.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using namespace std::chrono_literals;

class Events : public HostTest {
protected:
    // An event bound to a wait area, as the worker's completion events are.
    host_event* bound_event(host_event_link* link, host_wait_area* area) {
        EXPECT_EQ(host_call<svc::event_init>(hv, link, area), 0);
        host_event_desc desc{};
        desc.link = link;
        return hv->toolkit->ops->create_event(hv->toolkit, &desc);
    }
    host_event* plain_event() { return hv->toolkit->ops->create_event(hv->toolkit, nullptr); }
    watchdog guard{30s};
};

TEST_F(Events, WtgwaitNamesTheAreaPostedFromAnotherThreadAndWtgclrClearsIt) {
    host_event_link links[2]{};
    host_wait_area areas[2]{};
    host_event* first = bound_event(&links[0], &areas[0]);
    host_event* second = bound_event(&links[1], &areas[1]);
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        second->ops->post(second, 77);
    });
    host_wait_area* list[] = {&areas[0], &areas[1]};
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 2, list), 0);
    EXPECT_EQ(index, 1);
    poster.join();

    uint64_t value = 0;
    EXPECT_TRUE(second->ops->test(second, &value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(host_call<svc::wtgclr>(hv, &areas[1]), 0);
    EXPECT_FALSE(second->ops->test(second, nullptr));

    // Posted before the wait: the wait returns at once.
    first->ops->post(first, 0);
    index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 2, list), 0);
    EXPECT_EQ(index, 0);
    first->ops->release(first);
    second->ops->release(second);
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

TEST_F(Events, PlainEventsPostTestAndReset) {
    host_event* ev = plain_event();
    EXPECT_FALSE(ev->ops->test(ev, nullptr));
    ev->ops->post(ev, 5);
    uint64_t value = 0;
    EXPECT_TRUE(ev->ops->test(ev, &value));
    EXPECT_EQ(value, 5u);
    ev->ops->reset(ev);
    EXPECT_FALSE(ev->ops->test(ev, nullptr));
    ev->ops->release(ev);
}

TEST_F(Events, AWaitOnAnUnboundAreaIsRefused) {
    host_wait_area stray{};
    host_wait_area* list[] = {&stray};
    int32_t index = 0;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), HOST_EBADARG);
    EXPECT_EQ(index, -1);
}

// ---- attention ------------------------------------------------------------

int32_t counting_routine_for_attention(void*) { return 0; }

std::atomic<int> g_attention_calls{0};
std::atomic<std::thread::id> g_attention_thread;
host_event* g_attention_posts = nullptr;

int32_t on_attention() {
    ++g_attention_calls;
    g_attention_thread = std::this_thread::get_id();
    g_attention_posts->ops->post(g_attention_posts, 1);  // as a cancel makes the statement end
    return 0;
}

TEST_F(Events, AttentionRunsOnTheWaitingThreadAndTheWaitGoesOn) {
    g_attention_calls = 0;
    host_event_link link{};
    host_wait_area area{};
    g_attention_posts = bound_event(&link, &area);

    std::atomic<bool> waiting{false};
    std::thread::id waiter_id;
    int32_t index = -1, rc = -1;
    std::thread waiter([&] {
        waiter_id = std::this_thread::get_id();
        host_call<svc::attention_install>(hv, 1, 1, &on_attention);  // the routine is the waiter's
        host_wait_area* list[] = {&area};
        waiting = true;
        rc = host_call<svc::wtgwait>(hv, &index, 1, 1, list);
        host_call<svc::attention_remove>(hv, &on_attention);
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);
    standin::raise_attention();
    waiter.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_attention_calls, 1);
    EXPECT_EQ(g_attention_thread.load(), waiter_id);
    g_attention_posts->ops->release(g_attention_posts);
}

TEST_F(Events, AttentionIsDeliveredOnlyOnTheThreadThatInstalledIt) {
    g_attention_calls = 0;
    host_event_link link{};
    host_wait_area area{};
    g_attention_posts = bound_event(&link, &area);
    host_event* idle = plain_event();
    host_thread_params params{};
    int32_t result = 0;
    params.routine = &counting_routine_for_attention;
    params.arg = &result;
    host_thread* th = hv->toolkit->ops->create_thread(hv->toolkit, &params);
    ASSERT_NE(th, nullptr);

    // Another thread waits in a toolkit wait while this one installs the
    // routine and raises the attention: the other thread never runs it.
    std::atomic<bool> other_waiting{false};
    std::thread other([&] {
        host_event* list[] = {idle};
        int32_t index = -1;
        other_waiting = true;
        th->ops->wait(th, 1, list, &index, 0, -1);
    });
    while (!other_waiting) std::this_thread::yield();
    host_call<svc::attention_install>(hv, 1, 1, &on_attention);
    standin::raise_attention();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_attention_calls, 0);

    // This thread's toolkit wait delivers it, and the wait goes on to the event.
    host_event* mine = plain_event();
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        mine->ops->post(mine, 0);
    });
    host_event* list[] = {mine};
    int32_t index = -1;
    EXPECT_EQ(th->ops->wait(th, 1, list, &index, 0, -1), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_attention_calls, 1);
    EXPECT_EQ(g_attention_thread.load(), std::this_thread::get_id());
    poster.join();
    idle->ops->post(idle, 0);
    other.join();
    host_call<svc::attention_remove>(hv, &on_attention);
    th->ops->release(th);
    for (host_event* ev : {idle, mine, g_attention_posts}) ev->ops->release(ev);
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

std::atomic<int> g_task_attentions{0};
int32_t count_attention() {
    ++g_task_attentions;
    return 0;
}

TEST_F(Events, AnAttentionReachesEveryTaskWithARoutineOnItsOwnThread) {
    g_task_attentions = 0;
    host_event* done = plain_event();
    host_thread_params params{};
    params.routine = &counting_routine_for_attention;
    host_thread* th = hv->toolkit->ops->create_thread(hv->toolkit, &params);
    std::atomic<int> waiting{0};
    auto task = [&] {
        host_call<svc::attention_install>(hv, 1, 1, &count_attention);
        host_event* list[] = {done};
        int32_t index = -1;
        ++waiting;
        th->ops->wait(th, 1, list, &index, 0, -1);
        EXPECT_EQ(host_call<svc::attention_remove>(hv, &count_attention), 0);
    };
    std::thread a(task), b(task);
    while (waiting < 2) std::this_thread::yield();
    standin::raise_attention();
    while (g_task_attentions < 2) std::this_thread::yield();
    done->ops->post(done, 0);
    a.join();
    b.join();
    EXPECT_EQ(g_task_attentions, 2);
    // Removed by another task: not found there.
    EXPECT_EQ(host_call<svc::attention_remove>(hv, &count_attention), HOST_ENOTFOUND);
    th->ops->release(th);
    done->ops->release(done);
}

TEST_F(Events, AttentionWaitsWhileDeliveryIsOff) {
    g_attention_calls = 0;
    host_event_link link{};
    host_wait_area area{};
    g_attention_posts = bound_event(&link, &area);
    host_call<svc::attention_install>(hv, 1, 1, &on_attention);
    host_call<svc::attention_disable>(hv, 1, 1);
    standin::raise_attention();  // nobody waits, and delivery is off

    host_event_link other_link{};
    host_wait_area other_area{};
    host_event* other = bound_event(&other_link, &other_area);
    other->ops->post(other, 0);
    host_wait_area* other_list[] = {&other_area};
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, other_list), 0);
    EXPECT_EQ(g_attention_calls, 0);

    // Delivery on again: the next wait delivers it on this thread.
    host_call<svc::attention_install>(hv, 1, 1, &on_attention);
    host_wait_area* list[] = {&area};
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), 0);
    EXPECT_EQ(g_attention_calls, 1);
    EXPECT_EQ(g_attention_thread.load(), std::this_thread::get_id());
    other->ops->release(other);
    g_attention_posts->ops->release(g_attention_posts);
}

// An attention that reached a task and was not delivered goes with the
// routine: the thread's next install (a worker's requester installs one for
// every statement) starts with nothing pending.
TEST_F(Events, AnUndeliveredAttentionGoesWithTheRemovedRoutine) {
    g_attention_calls = 0;
    host_event_link link{};
    host_wait_area area{};
    g_attention_posts = bound_event(&link, &area);
    host_call<svc::attention_install>(hv, 1, 1, &on_attention);
    host_call<svc::attention_disable>(hv, 1, 1);
    standin::raise_attention();  // reaches this task, delivery is off
    EXPECT_EQ(host_call<svc::attention_remove>(hv, &on_attention), 0);

    host_call<svc::attention_install>(hv, 1, 1, &on_attention);
    host_event_link other_link{};
    host_wait_area other_area{};
    host_event* other = bound_event(&other_link, &other_area);
    other->ops->post(other, 0);
    host_wait_area* list[] = {&other_area};
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_attention_calls, 0);
    EXPECT_EQ(host_call<svc::attention_remove>(hv, &on_attention), 0);
    other->ops->release(other);
    g_attention_posts->ops->release(g_attention_posts);
}

// ---- threads ----------------------------------------------------------------

std::atomic<int> g_routine_runs{0};

int32_t counting_routine(void* arg) {
    ++g_routine_runs;
    return *static_cast<int32_t*>(arg);
}

TEST_F(Events, AThreadRunsOnlyOnceStartedAndPostsItsEndEvent) {
    g_routine_runs = 0;
    host_event* start = plain_event();
    host_event_link link{};
    host_wait_area end_area{};
    host_event* end = bound_event(&link, &end_area);
    int32_t result = 42;
    host_thread_params params{};
    params.routine = &counting_routine;
    params.arg = &result;
    params.start_event = start;
    params.end_event = end;
    host_thread* th = hv->toolkit->ops->create_thread(hv->toolkit, &params);
    ASSERT_NE(th, nullptr);

    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_routine_runs, 0);
    start->ops->post(start, 0);
    host_wait_area* list[] = {&end_area};
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, list), 0);
    EXPECT_EQ(g_routine_runs, 1);
    uint64_t value = 0;
    EXPECT_TRUE(end->ops->test(end, &value));
    EXPECT_EQ(value, 42u);

    th->ops->release(th);
    start->ops->release(start);
    end->ops->release(end);
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

TEST_F(Events, ThreadWaitAnswersTheIndexOrATimeOut) {
    host_event* events[] = {plain_event(), plain_event()};
    host_event* start = plain_event();
    host_thread_params params{};
    int32_t result = 0;
    params.routine = &counting_routine;
    params.arg = &result;
    params.start_event = start;
    host_thread* th = hv->toolkit->ops->create_thread(hv->toolkit, &params);

    int32_t index = 7;
    EXPECT_EQ(th->ops->wait(th, 2, events, &index, 0, 30), TK_TIMEOUT);
    EXPECT_EQ(index, -1);
    std::thread poster([&] {
        std::this_thread::sleep_for(10ms);
        events[1]->ops->post(events[1], 0);
    });
    EXPECT_EQ(th->ops->wait(th, 2, events, &index, 0, -1), 0);
    EXPECT_EQ(index, 1);
    poster.join();

    // Never started: released without running the routine.
    g_routine_runs = 0;
    th->ops->release(th);
    EXPECT_EQ(g_routine_runs, 0);
    for (host_event* ev : events) ev->ops->release(ev);
    start->ops->release(start);
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

}  // namespace

namespace {

// Pairs of threads hand a turn back and forth, each pair through wait areas
// of its own, all pairs at once: a post wakes its own waiter every time,
// however many other threads wait for other areas meanwhile (a lost wake-up
// hangs, and the watchdog fails the test).
TEST_F(Events, EveryPostWakesItsOwnWaiterWhileManyOthersWait) {
    constexpr int PAIRS = 6;
    constexpr int TURNS = 300;
    struct pair_areas {
        host_event_link links[2]{};
        host_wait_area areas[2]{};
        host_event* events[2]{};
    };
    std::vector<pair_areas> pairs(PAIRS);
    for (pair_areas& p : pairs)
        for (int side = 0; side < 2; ++side) p.events[side] = bound_event(&p.links[side], &p.areas[side]);
    std::atomic<int> turns_taken{0};
    // Side `side` waits for its own area and then posts the other side's.
    auto play = [&](pair_areas& p, int side) {
        host_wait_area* mine[] = {&p.areas[side]};
        for (int turn = 0; turn < TURNS; ++turn) {
            if (side == 1 || turn > 0) {
                int32_t index = -1;
                if (host_call<svc::wtgwait>(hv, &index, 1, 1, mine) != 0 || index != 0) return;
                host_call<svc::wtgclr>(hv, mine[0]);
            }
            ++turns_taken;
            p.events[1 - side]->ops->post(p.events[1 - side], static_cast<uint64_t>(turn));
        }
    };
    std::vector<std::thread> threads;
    for (pair_areas& p : pairs)
        for (int side = 0; side < 2; ++side) threads.emplace_back(play, std::ref(p), side);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(turns_taken.load(), PAIRS * 2 * TURNS);
    for (pair_areas& p : pairs)
        for (host_event* ev : p.events) ev->ops->release(ev);
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

}  // namespace
