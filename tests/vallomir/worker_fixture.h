// A stand-in host under vallomir, and a statement worker built on it the
// way the engine builds one: six toolkit events (the first three bound to
// wait areas) and a toolkit thread that runs the worker routine once its
// start event is posted. Requests are posted by hand, as a requester does.
#pragma once
#include <gtest/gtest.h>

#include <chrono>

#include "records/driver_records.h"
#include "host/host_toolkit.h"
#include "host/module_form.h"
#include "odbclayer/stmt_worker.h"
#include "platform/host/standin.h"
#include "tests/platform/host_test_support.h"
#include "tests/vallomir/odbc_fixture.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace wt {

inline int32_t plain_routine(void* record) { return stmt_worker(static_cast<stmt_worker_record*>(record)); }

class test_worker {
public:
    explicit test_worker(host_vector* hv, int32_t (*routine)(void*) = &plain_routine) : hv_(hv) {
        host_toolkit* tk = hv->toolkit;
        for (int k : {WEV_ENDED, WEV_DONE, WEV_ALTDONE}) {
            EXPECT_EQ(host_call<svc::event_init>(hv, &links_[k], &areas_[k]), 0);
            host_event_desc desc{};
            desc.link = &links_[k];
            events_[k] = tk->ops->create_event(tk, &desc);
            list_[k] = &areas_[k];
        }
        for (int k : {WEV_WORK, WEV_START, WEV_STOP}) {
            host_event_desc desc{};
            events_[k] = tk->ops->create_event(tk, &desc);
        }
        rec_.toolkit = tk;
        rec_.events = events_;
        rec_.wait_areas = areas_;
        rec_.wait_list = list_;
        host_thread_params params{};
        params.routine = routine;
        params.arg = &rec_;
        params.start_event = events_[WEV_START];
        params.end_event = events_[WEV_ENDED];
        rec_.thread = tk->ops->create_thread(tk, &params);
        EXPECT_NE(rec_.thread, nullptr);
        post(WEV_START);
    }
    ~test_worker() {
        if (!ended()) stop();
        for (host_event* ev : events_) ev->ops->release(ev);
        rec_.thread->ops->release(rec_.thread);
    }
    test_worker(const test_worker&) = delete;
    test_worker& operator=(const test_worker&) = delete;

    stmt_worker_record* record() { return &rec_; }
    void post(int ev, uint64_t value = 0) { events_[ev]->ops->post(events_[ev], value); }
    bool posted(int ev, uint64_t* value = nullptr) { return events_[ev]->ops->test(events_[ev], value) != 0; }
    bool ended() { return posted(WEV_ENDED); }

    // The routine's answer, once its thread has ended (sign-extended into the end event).
    int64_t wait_ended() {
        int32_t index = -1;
        EXPECT_EQ(host_call<svc::wtgwait>(hv_, &index, 1, 1, &list_[WEV_ENDED]), 0);
        uint64_t value = 0;
        posted(WEV_ENDED, &value);
        return static_cast<int64_t>(value);
    }
    int64_t stop() {
        post(WEV_STOP);
        return wait_ended();
    }

    // One request by the protocol: fill the slot, post WEV_WORK, wait for
    // WEV_DONE, clear its area, read req_rc.
    int16_t request(int32_t op, SQLHSTMT hstmt, const void* text, diag_record* diag) {
        rec_.req_hstmt = hstmt;
        rec_.req_text = text;
        rec_.req_diag = diag;
        rec_.req_op = op;
        rec_.req_rc = 0;
        post(WEV_WORK);
        int32_t index = -1;
        EXPECT_EQ(host_call<svc::wtgwait>(hv_, &index, 1, 1, &list_[WEV_DONE]), 0);
        EXPECT_EQ(index, 0);
        uint64_t value = 0;
        EXPECT_TRUE(posted(WEV_DONE, &value));
        EXPECT_EQ(static_cast<int64_t>(value), rec_.req_rc) << "the posted value is the sign-extended code";
        host_call<svc::wtgclr>(hv_, list_[WEV_DONE]);
        return rec_.req_rc;
    }

private:
    host_vector* hv_;
    stmt_worker_record rec_{};
    host_event* events_[WORKER_EVENT_COUNT]{};
    host_wait_area areas_[WORKER_WAIT_AREA_COUNT]{};
    host_wait_area* list_[WORKER_WAIT_AREA_COUNT]{};
    host_event_link links_[WORKER_WAIT_AREA_COUNT]{};
};

// A stand-in host that vallomir runs on; each test ends with nothing of the
// host left over and no misuse of it. A watchdog guards every test.
class WorkerHost : public ::testing::Test {
protected:
    void SetUp() override {
        misuse_before_ = standin::misuse_total();
        standin::host_options o;
        o.session_encoding = ENC_UTF8;
        hv = standin::host_start(o);
        mcn_main(hv, nullptr);
        vt::use_utf8_process_locale();
    }
    void TearDown() override {
        EXPECT_EQ(standin::objects_outstanding(), 0) << "host objects left over";
        standin::host_stop();
        mcn_main(nullptr, nullptr);
        EXPECT_EQ(standin::misuse_total(), misuse_before_) << "misuse of the host";
    }
    host_vector* hv = nullptr;
    watchdog guard{std::chrono::seconds(60)};

private:
    int64_t misuse_before_ = 0;
};

}  // namespace wt
