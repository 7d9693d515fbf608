/*
 * Builds engine records for the submission tests and serves statement requests on a toolkit
 * thread. The engine constructor creates two pools and fills the dbms_vector's slots (engine
 * context, pool, and hooks that record under a mutex). It chains connection, conn, state and ctx,
 * and for a UTF-8 session adds transcoders and a pool-allocated UTF-16 buffer. The destructor
 * returns each block with its recorded size before checking pool misuse. A worker holds a
 * reference to its engine and writes the engine's worker pointer in both its constructor and
 * destructor, so the engine must outlive it. Its thread loops: it waits for work or stop, makes
 * one ODBC call, stores the code and posts DONE with it.
 */
#include "tests/vallomir/submit_fixture.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <regex>

#include "host/encodings.h"
#include "host/host_services.h"
#include "host/host_toolkit.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/stmt_worker.h"
#include "platform/host/standin.h"

namespace sub {
namespace {

// Every read or write of g_hooks takes this mutex, including hooks_take's swap.
std::mutex g_hooks_mutex;
std::vector<hook_call> g_hooks;

int32_t record_hook(bool begin, int32_t kind, host_lock* lock) {
    std::lock_guard guard(g_hooks_mutex);
    g_hooks.push_back({begin, kind, lock});
    return 0;
}
int32_t begin_hook(int32_t kind, dbms_vector*, host_lock* lock) { return record_hook(true, kind, lock); }
int32_t end_hook(int32_t kind, dbms_vector*, host_lock* lock) { return record_hook(false, kind, lock); }

constexpr int32_t CONNECTION_NUMBER = 3;
// A byte count: the buffer holds 1024 char16_t, and the same number becomes utf16_cap, which the
// destructor passes back as the block size.
constexpr int32_t UTF16_BUFFER_AT_START = 2048;

}  // namespace

std::vector<hook_call> hooks_take() {
    std::lock_guard guard(g_hooks_mutex);
    std::vector<hook_call> out;
    out.swap(g_hooks);
    return out;
}

engine::engine(host_vector* hv) : hv_(hv), records_(std::make_unique<records>()) {
    // Discards calls left over from an earlier engine.
    hooks_take();
    EXPECT_EQ(host_call<svc::pool_create>(hv, &eng_pool_, 4096, 4096, 2, hv->task), 0);
    EXPECT_EQ(host_call<svc::pool_create>(hv, &conn_pool_, 4096, 4096, 2, hv->task), 0);
    records& r = *records_;
    r.vector.set_slot(SLOT_ENG_PRIVATE, &r.eng);
    r.vector.set_slot(SLOT_ENG_POOL, eng_pool_);
    r.vector.set_slot(SLOT_ENG_DBMS_CALL_BEGIN, reinterpret_cast<const void*>(&begin_hook));
    r.vector.set_slot(SLOT_ENG_DBMS_CALL_END, reinterpret_cast<const void*>(&end_hook));
    // The statement log sequence starts at 1; log_seq() reads it back.
    r.vector.set_word32(BYTE_STMT_LOG_SEQ, 1);
    r.connection.dbms_info = &r.info;
    host_call<svc::lock_init>(hv, &r.connection.lock);
    r.conn.pdbconstr = &r.connection;
    r.conn.pool = conn_pool_;
    r.conn.vector = &r.vector;
    r.conn.connection_number = CONNECTION_NUMBER;
    r.state.read_stmt = &r.read;
    r.ctx.state = &r.state;
    r.ctx.conn = &r.conn;
    // For any other session, the transcoder pointers stay null from value-initialisation, and the
    // destructor skips their release.
    if (host_session_utf8(hv)) {
        host_toolkit* tk = hv->toolkit;
        r.eng.tc_session_to_utf16 = tk->ops->nls_create_transcoder(tk, ENC_UTF8, ENC_UTF16);
        r.eng.tc_utf16_to_session = tk->ops->nls_create_transcoder(tk, ENC_UTF16, ENC_UTF8);
        r.eng.utf16_buf = static_cast<char16_t*>(pool_alloc(eng_pool_, UTF16_BUFFER_AT_START, POOL_ZERO));
        r.eng.utf16_cap = UTF16_BUFFER_AT_START;
    }
}

engine::~engine() {
    records& r = *records_;
    if (r.eng.tc_session_to_utf16) r.eng.tc_session_to_utf16->ops->release(r.eng.tc_session_to_utf16);
    if (r.eng.tc_utf16_to_session) r.eng.tc_utf16_to_session->ops->release(r.eng.tc_utf16_to_session);
    pool_free(eng_pool_, r.eng.utf16_buf, r.eng.utf16_cap);
    // comment_buf and the connection scratch are never allocated here; they are returned with
    // whatever capacity the code under test recorded.
    pool_free(eng_pool_, r.eng.comment_buf, r.eng.comment_cap);
    pool_free(conn_pool_, r.connection.scratch, r.connection.scratch_cap);
    // Every block went back with its own size: the pools are empty now.
    EXPECT_EQ(standin::pool_misuse_count(), 0);
    // The pools are destroyed only after the misuse count is checked, the connection pool first.
    host_call<svc::pool_destroy>(hv_, conn_pool_);
    host_call<svc::pool_destroy>(hv_, eng_pool_);
}

void engine::set_read_text(const std::string& text) {
    records& r = *records_;
    r.read_text = text;
    r.read.sql.text = r.read_text.data();
    r.read.sql.length = static_cast<int32_t>(r.read_text.size());
}

// ---- the worker ------------------------------------------------------------

worker::worker(host_vector* hv, engine& e) : hv_(hv), engine_(e) {
    host_toolkit* tk = hv->toolkit;
    // Events 1, 2 and 0 with their wait areas, then 4, 3 and 5 without.
    for (int ev : {WEV_ENDED, WEV_DONE, WEV_ALTDONE}) {
        // Only these three events get a link to a wait area, so only they can be waited on through
        // wait_list_; the destructor waits on ENDED this way.
        host_call<svc::event_init>(hv, &links_[ev], &areas_[ev]);
        host_event_desc desc{};
        desc.link = &links_[ev];
        events_[ev] = tk->ops->create_event(tk, &desc);
        wait_list_[ev] = &areas_[ev];
    }
    for (int ev : {WEV_WORK, WEV_START, WEV_STOP}) {
        host_event_desc desc{};
        events_[ev] = tk->ops->create_event(tk, &desc);
    }
    record_.toolkit = tk;
    record_.events = events_;
    record_.wait_areas = areas_;
    record_.wait_list = wait_list_;
    host_thread_params params{};
    // The static trampoline receives this and calls serve on it.
    params.routine = &worker::routine;
    params.arg = this;
    params.start_event = events_[WEV_START];
    params.end_event = events_[WEV_ENDED];
    record_.thread = tk->ops->create_thread(tk, &params);
    engine_.eng().worker = &record_;
    // START is posted last, after the record is complete and attached to the engine.
    events_[WEV_START]->ops->post(events_[WEV_START], 0);
}

worker::~worker() {
    // The engine is detached first, so it never points at a record being torn down.
    engine_.eng().worker = nullptr;
    events_[WEV_STOP]->ops->post(events_[WEV_STOP], 0);
    int32_t index = -1;
    // The wait for ENDED comes before the events and thread are released, so serve can never touch
    // a released event.
    host_call<svc::wtgwait>(hv_, &index, 1, 1, &wait_list_[WEV_ENDED]);
    for (host_event* ev : events_) ev->ops->release(ev);
    record_.thread->ops->release(record_.thread);
}

std::vector<int32_t> worker::ops_seen() {
    std::lock_guard guard(ops_mutex_);
    return ops_;
}

int32_t worker::routine(void* self) { return static_cast<worker*>(self)->serve(); }

int32_t worker::serve() {
    stmt_worker_record& r = record_;
    host_event* waited[2] = {r.events[WEV_WORK], r.events[WEV_STOP]};
    for (;;) {
        int32_t index = -1;
        // Any nonzero result from the wait ends the routine with -1, without answering.
        if (r.thread->ops->wait(r.thread, 2, waited, &index, 0, -1) != 0) return -1;
        uint64_t value = 0;
        // Stop is tested before the work, so when both are posted the request is left unserved and
        // DONE is not posted.
        if (r.events[WEV_STOP]->ops->test(r.events[WEV_STOP], &value)) return 0;
        // Work is reset before the call, so a post arriving during the call is caught by the next
        // wait.
        r.events[WEV_WORK]->ops->reset(r.events[WEV_WORK]);
        // Once set, the flag ends the routine at the next wake-up: the op is not recorded and DONE
        // is not posted.
        if (end_without_answer_) return 0;
        {
            std::lock_guard guard(ops_mutex_);
            ops_.push_back(r.req_op);
        }
        auto* stmt = static_cast<SQLHSTMT>(r.req_hstmt);
        // The same text pointer is viewed both ways; the op decides which view is used.
        auto* narrow = static_cast<SQLCHAR*>(const_cast<void*>(r.req_text));
        auto* wide = static_cast<SQLWCHAR*>(const_cast<void*>(r.req_text));
        // An unknown op makes no call and keeps SQL_ERROR.
        SQLRETURN rc = SQL_ERROR;
        switch (r.req_op) {
        case WRK_EXECDIRECT: rc = SQLExecDirect(stmt, narrow, SQL_NTS); break;
        case WRK_PREPARE: rc = SQLPrepare(stmt, narrow, SQL_NTS); break;
        case WRK_EXECUTE: rc = SQLExecute(stmt); break;
        case WRK_EXECDIRECTW: rc = SQLExecDirectW(stmt, wide, SQL_NTS); break;
        case WRK_PREPAREW: rc = SQLPrepareW(stmt, wide, SQL_NTS); break;
        default: break;
        }
        // Diagnostics are captured for every code other than SQL_SUCCESS, including
        // SQL_SUCCESS_WITH_INFO, and only when the requester supplied a record.
        if (rc != SQL_SUCCESS && r.req_diag) {
            // Only WRK_EXECDIRECTW uses the wide capture; WRK_PREPAREW still captures narrow text.
            if (r.req_op == WRK_EXECDIRECTW)
                collect_diag_w(nullptr, nullptr, stmt, DIAG_TEXT_LIMIT, r.req_diag);
            else
                collect_diag(nullptr, nullptr, stmt, DIAG_TEXT_LIMIT, r.req_diag);
        }
        // The code is stored and the count bumped before DONE is posted, so a requester woken by
        // DONE reads the final values.
        r.req_rc = rc;
        ++served_;
        // Casting through int64_t sign-extends the code: SQL_ERROR (-1) is posted as all ones and
        // reads back as -1 when cast to int64_t.
        r.events[WEV_DONE]->ops->post(r.events[WEV_DONE], static_cast<uint64_t>(static_cast<int64_t>(rc)));
    }
}

// ---- trace lines -----------------------------------------------------------

std::vector<std::string> masked_trace() {
    // Unlike st::masked, all-zero addresses are masked too.
    static const std::regex address("0x[0-9a-f]{16}");
    std::vector<std::string> out;
    for (const std::string& line : standin::trace_take()) out.push_back(std::regex_replace(line, address, "0x@"));
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    // Every line, including the last, ends with '\n'; an empty list gives "".
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace sub
