#include "odbclayer/worker_handoff.h"

#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/raw_odbc.h"

namespace {

constexpr char HSTMT_NAME[] = "DB2_HSTMT";
constexpr int32_t HSTMT_NAME_LENGTH = sizeof HSTMT_NAME - 1;
constexpr int32_t NAMED_VALUE_SET = 1;
constexpr int32_t NAMED_VALUE_GET = 2;

void name_statement(const host_vector* hv, SQLHSTMT hstmt) {
    host_call<svc::named_value_set>(hv, hv->task, NAMED_VALUE_SET, HSTMT_NAME, HSTMT_NAME_LENGTH,
                                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hstmt)));
}

// Waits for the completion (area of WEV_DONE) or the end of the worker
// (area of WEV_ENDED), in that order of preference; index 0, 1 or -1.
int32_t wait_for_answer(const host_vector* hv, stmt_worker_record* w, int32_t* index) {
    host_wait_area* const list[2] = {w->wait_list[WEV_DONE], w->wait_list[WEV_ENDED]};
    *index = -1;
    return host_call<svc::wtgwait>(hv, index, 1, 2, list);
}

}  // namespace

int32_t cancel_on_attention() {
    const host_vector* hv = module_host();
    uint64_t value = 0;
    host_call<svc::named_value_get>(hv, hv->task, NAMED_VALUE_GET, HSTMT_NAME, HSTMT_NAME_LENGTH, &value, 0);
    if (value != 0) raw_sqlcancel(reinterpret_cast<SQLHSTMT>(static_cast<uintptr_t>(value)), nullptr);
    return 0;
}

int32_t stmt_worker_run(stmt_worker_record* w, int32_t op, SQLHSTMT hstmt, const void* text, diag_record* diag,
                        bool* answered) {
    const host_vector* hv = module_host();
    // The name is there before the routine can run, and gone only after it was removed.
    name_statement(hv, hstmt);
    host_call<svc::attention_install>(hv, 1, 1, &cancel_on_attention);

    w->req_hstmt = hstmt;
    w->req_text = text;
    w->req_diag = diag;
    w->req_op = op;
    w->req_rc = 0;
    host_event* work = w->events[WEV_WORK];
    work->ops->post(work, 0);

    int32_t index = -1;
    int32_t rc = wait_for_answer(hv, w, &index);
    if (index < 0) {
        // The wait gave up: stop the statement so that the worker answers soon.
        raw_sqlcancel(hstmt, nullptr);
        rc = wait_for_answer(hv, w, &index);
        // The slot is the request's until the worker answers: a driver slow
        // to stop is waited out, never left running under the next request.
        while (index < 0 && rc == TK_TIMEOUT) rc = wait_for_answer(hv, w, &index);
    }
    int32_t result;
    if (index == 0) {
        host_call<svc::wtgclr>(hv, w->wait_list[WEV_DONE]);
        result = w->req_rc;
    } else if (index == 1) {
        result = SQL_ERROR;  // the worker has ended and will not answer
    } else {
        result = static_cast<int16_t>(rc);
    }

    if (answered) *answered = index == 0;
    host_call<svc::attention_disable>(hv, 1, 1);
    host_call<svc::attention_remove>(hv, &cancel_on_attention);
    name_statement(hv, nullptr);
    return result;
}
