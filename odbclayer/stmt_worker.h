// The statement worker routine: runs on the engine's statement worker
// thread and makes one blocking ODBC call at a time for a thread that waits
// for it, so that the waiting thread sits in a host wait where an attention
// can cancel the statement.
#pragma once
#include <cstdint>

#include "records/driver_records.h"

// Request op codes, in req_op.
inline constexpr int32_t WRK_EXECDIRECT = 0;   // SQLExecDirect, narrow text
inline constexpr int32_t WRK_PREPARE = 1;      // SQLPrepare, narrow text
inline constexpr int32_t WRK_EXECUTE = 2;      // SQLExecute, no text
inline constexpr int32_t WRK_EXECDIRECTW = 3;  // SQLExecDirectW, UTF-16 text
inline constexpr int32_t WRK_PREPAREW = 4;     // SQLPrepareW, UTF-16 text

// Waits for WEV_WORK or WEV_STOP and runs each request: the call's return
// code goes to req_rc and, as the posted value, to WEV_DONE. Answers 0 when
// it stops because WEV_STOP is posted, -1 when its wait fails. A request
// found together with the stop, or waiting when the wait fails, is answered
// SQL_ERROR before the routine ends, so no requester waits for it forever.
int32_t stmt_worker(stmt_worker_record* record);

// That loop, for this routine and for a stand-in's that runs its requests
// its own way: run(w) makes the request's call and answers its code.
namespace worker_loop {

inline constexpr int16_t REFUSED = -1;  // SQL_ERROR

inline bool posted(host_event* ev) { return ev->ops->test(ev, nullptr) != 0; }

inline void post_done(stmt_worker_record* w, int16_t rc) {
    w->req_rc = rc;
    host_event* done = w->events[WEV_DONE];
    done->ops->post(done, static_cast<uint64_t>(static_cast<int64_t>(rc)));
}

// A request that will not run: its requester is told so.
inline void refuse_pending(stmt_worker_record* w) {
    host_event* work = w->events[WEV_WORK];
    if (!posted(work)) return;
    work->ops->reset(work);
    post_done(w, REFUSED);
}

template <typename Run>
int32_t run(stmt_worker_record* w, Run request) {
    host_event* const wake[2] = {w->events[WEV_WORK], w->events[WEV_STOP]};
    for (;;) {
        int32_t index = -1;
        if (w->thread->ops->wait(w->thread, 2, wake, &index, 0, -1) != 0) {
            refuse_pending(w);
            return -1;
        }
        // The stop stays posted; a request posted with it is refused.
        if (posted(w->events[WEV_STOP])) {
            refuse_pending(w);
            return 0;
        }
        w->events[WEV_WORK]->ops->reset(w->events[WEV_WORK]);
        post_done(w, request(w));
    }
}

}  // namespace worker_loop
