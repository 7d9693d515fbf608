// What the submission tests share: an engine on the stand-in host as the
// submission services see it (the dbms_vector with its engine_ctx, engine
// pool and recording call hooks, a connection and a statement context), a
// statement worker that serves the request slot on a toolkit thread, and
// trace lines with their addresses masked.
#pragma once
#include <gtest/gtest.h>
#include <sql.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/stmt_state.h"
#include "host/dravello.h"
#include "host/host_vector.h"

namespace sub {

// One call of DRAVELLO's hooks as the recording hooks saw it.
struct hook_call {
    bool begin;
    int32_t kind;
    host_lock* lock;
};
std::vector<hook_call> hooks_take();

// The records of one engine, one connection and one open table.
class engine {
public:
    // A UTF-8 session gets the engine's UTF-16 buffer and transcoders, as
    // engine start gives them.
    explicit engine(host_vector* hv);
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    stmt_ctx* ctx() { return &records_->ctx; }
    engine_ctx& eng() { return records_->eng; }
    dbms_vector& vector() { return records_->vector; }
    dbconstr& connection() { return records_->connection; }
    dbms_info& info() { return records_->info; }
    stmt_state& state() { return records_->state; }
    host_pool* pool() const { return eng_pool_; }

    int32_t log_seq() const { return records_->vector.word32(BYTE_STMT_LOG_SEQ); }
    // The text of the open's read statement, which the brief log reads.
    void set_read_text(const std::string& text);

private:
    struct records {
        dbms_vector vector{};
        engine_ctx eng{};
        dbms_info info{};
        dbconstr connection{};
        conn_block conn{};
        stmt_rec read{};
        stmt_state state{};
        stmt_ctx ctx{};
        std::string read_text;
    };
    host_vector* hv_;
    std::unique_ptr<records> records_;
    host_pool* eng_pool_ = nullptr;
    host_pool* conn_pool_ = nullptr;
};

// A statement worker for the engine: the worker record with its six events
// and wait areas, and a toolkit thread that serves the request slot one
// request at a time (wait for work or stop, test stop, reset work, make the
// call, capture the diagnostics, store the code, post the completion).
class worker {
public:
    worker(host_vector* hv, engine& e);
    // Stops the thread and waits for its end.
    ~worker();
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;

    stmt_worker_record& record() { return record_; }
    int requests_served() const { return served_.load(); }
    std::vector<int32_t> ops_seen();
    // The next request ends the routine without an answer.
    void end_without_answer() { end_without_answer_ = true; }

private:
    static int32_t routine(void* self);
    int32_t serve();

    host_vector* hv_;
    engine& engine_;
    stmt_worker_record record_{};
    host_event* events_[WORKER_EVENT_COUNT]{};
    host_wait_area areas_[WORKER_WAIT_AREA_COUNT]{};
    host_wait_area* wait_list_[WORKER_WAIT_AREA_COUNT]{};
    host_event_link links_[WORKER_WAIT_AREA_COUNT]{};
    std::atomic<int> served_{0};
    std::atomic<bool> end_without_answer_{false};
    std::mutex ops_mutex_;
    std::vector<int32_t> ops_;
};

// The trace lines since the last take, every 16-digit address as "0x@".
std::vector<std::string> masked_trace();
// The lines as one text, one line each.
std::string joined(const std::vector<std::string>& lines);

}  // namespace sub
