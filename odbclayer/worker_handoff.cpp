// The caller's side of a statement worker request. The statement runs on
// the worker thread while this thread waits in the host's wait service,
// where the host can deliver the user's interrupt; the attention routine
// then cancels the statement, which ends with the driver's cancel error.
#include <sql.h>

#include "host/module_globals.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/sql_submit.h"

namespace {

constexpr char HSTMT_NAME[] = "DB2_HSTMT";
constexpr int32_t HSTMT_NAME_LENGTH = sizeof(HSTMT_NAME) - 1;
constexpr int32_t NAMED_VALUE_SET = 1;
constexpr int32_t NAMED_VALUE_GET = 2;
constexpr int32_t ATTENTION_KIND = 1;
constexpr int32_t ATTENTION_SCOPE = 1;
constexpr int32_t WAIT_MODE = 1;
// Time between looks at the events while a request is waited out after the
// host's wait failed.
constexpr int32_t WAIT_OUT_POLL_MS = 5;

void set_running_statement(const host_vector* hv, void* hstmt) {
    host_call<svc::named_value_set>(hv, hv->task, NAMED_VALUE_SET, HSTMT_NAME, HSTMT_NAME_LENGTH,
                                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hstmt)));
}

bool event_posted(host_event* ev) {
    uint64_t value = 0;
    return ev && ev->ops->test(ev, &value) != 0;
}

// The worker's answer, once one of the two events has been posted: its
// return code when it completed the request (the completion is cleared for
// the next one), SQL_ERROR when it ended without answering.
int32_t worker_answer(const host_vector* hv, stmt_worker_record* worker, bool* answered) {
    *answered = event_posted(worker->events[WEV_DONE]);
    if (!*answered) return SQL_ERROR;
    host_call<svc::wtgclr>(hv, worker->wait_list[WEV_DONE]);
    return worker->req_rc;
}

// The host's wait failed while the request may still be running: cancel it
// and wait it out, so that the slot is free again when the caller returns.
void wait_out(const host_vector* hv, stmt_worker_record* worker, void* hstmt) {
    if (hstmt) raw_sqlcancel(static_cast<SQLHSTMT>(hstmt), nullptr);
    while (!event_posted(worker->events[WEV_DONE]) && !event_posted(worker->events[WEV_ENDED]))
        host_call<svc::sleep>(hv, WAIT_OUT_POLL_MS, 0, 0);
}

// The status of a failed wait, cut to an ODBC code's width, as the result of
// a request that was not answered; never one that reads as success.
int32_t failed_wait_result(int32_t wait_rc) {
    const int32_t cut = static_cast<int16_t>(wait_rc);
    return cut < 0 ? cut : SQL_ERROR;
}

}  // namespace

int32_t submit_to_worker(stmt_worker_record* worker, int32_t op, void* hstmt, const void* text, diag_record* diag,
                         bool* answered) {
    bool answered_here = false;
    if (!answered) answered = &answered_here;
    const host_vector* hv = module_host();
    // The name is set before the routine is installed and cleared after it
    // is removed, so the routine never finds a stale handle.
    set_running_statement(hv, hstmt);
    host_call<svc::attention_install>(hv, ATTENTION_KIND, ATTENTION_SCOPE, &cancel_on_attention);

    worker->req_hstmt = hstmt;
    worker->req_text = text;
    worker->req_diag = diag;
    worker->req_op = op;
    worker->req_rc = 0;
    host_event* work = worker->events[WEV_WORK];
    work->ops->post(work, 0);

    // Waits for the completion and, so that a worker that has ended never
    // leaves its caller waiting, for the worker's end as well: the wait list
    // holds the areas of WEV_ENDED and WEV_DONE one after the other.
    static_assert(WEV_DONE == WEV_ENDED + 1);
    int32_t index = -1;
    int32_t wait_rc = host_call<svc::wtgwait>(hv, &index, WAIT_MODE, 2, &worker->wait_list[WEV_ENDED]);

    if (index == -1) wait_out(hv, worker, hstmt);
    const int32_t answer = worker_answer(hv, worker, answered);
    const int32_t rc = index != -1 || *answered ? answer : failed_wait_result(wait_rc);

    host_call<svc::attention_disable>(hv, ATTENTION_KIND, ATTENTION_SCOPE);
    host_call<svc::attention_remove>(hv, &cancel_on_attention);
    set_running_statement(hv, nullptr);
    return rc;
}

int32_t cancel_on_attention() {
    const host_vector* hv = module_host();
    uint64_t handle = 0;
    host_call<svc::named_value_get>(hv, hv->task, NAMED_VALUE_GET, HSTMT_NAME, HSTMT_NAME_LENGTH, &handle, 0);
    if (handle != 0) raw_sqlcancel(reinterpret_cast<SQLHSTMT>(static_cast<uintptr_t>(handle)), nullptr);
    return 0;
}
