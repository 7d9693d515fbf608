#include "engine/core/stmt_worker_control.h"

#include "records/driver_records.h"
#include "host/host_services.h"
#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int64_t RECORD_BYTES = sizeof(stmt_worker_record);
constexpr int64_t AREAS_BYTES = WORKER_WAIT_AREA_COUNT * sizeof(host_wait_area);
constexpr int64_t LIST_BYTES = WORKER_WAIT_AREA_COUNT * sizeof(host_wait_area*);
constexpr int64_t EVENTS_BYTES = WORKER_EVENT_COUNT * sizeof(host_event*);

// Events with a wait area first (ended, done, the unused alternate), then the rest.
constexpr int AREA_EVENTS[] = {WEV_ENDED, WEV_DONE, WEV_ALTDONE};
constexpr int PLAIN_EVENTS[] = {WEV_WORK, WEV_START, WEV_STOP};

host_pool* engine_pool(const dbms_vector* v) { return static_cast<host_pool*>(v->slot(SLOT_ENG_POOL)); }
engine_ctx* context_of(const dbms_vector* v) { return static_cast<engine_ctx*>(v->slot(SLOT_ENG_PRIVATE)); }

// Releases what a worker record holds, as far as it got, and the record.
void release_worker(host_pool* pool, stmt_worker_record* w) {
    if (!w) return;
    if (w->thread) w->thread->ops->release(w->thread);
    if (w->events)
        for (int k = 0; k < WORKER_EVENT_COUNT; ++k)
            if (host_event* ev = w->events[k]) ev->ops->release(ev);
    pool_free(pool, w->events, EVENTS_BYTES);
    pool_free(pool, w->wait_list, LIST_BYTES);
    pool_free(pool, w->wait_areas, AREAS_BYTES);
    pool_free(pool, w, RECORD_BYTES);
}

int32_t create_events(const host_vector* hv, host_toolkit* tk, stmt_worker_record* w) {
    for (int k : AREA_EVENTS) {
        host_event_link link{};
        if (host_call<svc::event_init>(hv, &link, &w->wait_areas[k]) != 0) return START_ENOMEM;
        host_event_desc desc{};
        desc.link = &link;
        w->events[k] = tk->ops->create_event(tk, &desc);
        if (!w->events[k]) return START_ENOMEM;
        w->wait_list[k] = &w->wait_areas[k];
    }
    for (int k : PLAIN_EVENTS) {
        host_event_desc desc{};
        w->events[k] = tk->ops->create_event(tk, &desc);
        if (!w->events[k]) return START_ENOMEM;
    }
    return 0;
}

}  // namespace

int32_t stmt_worker_start(dbms_vector* vector) {
    const host_vector* hv = module_host();
    host_toolkit* tk = module_state().toolkit;
    host_pool* pool = engine_pool(vector);

    auto* w = static_cast<stmt_worker_record*>(pool_alloc(pool, RECORD_BYTES, POOL_ZERO));
    int32_t rc = w ? 0 : START_ENOMEM;
    if (rc == 0) {
        w->wait_areas = static_cast<host_wait_area*>(pool_alloc(pool, AREAS_BYTES, POOL_ZERO));
        w->wait_list = static_cast<host_wait_area**>(pool_alloc(pool, LIST_BYTES, POOL_ZERO));
        w->events = static_cast<host_event**>(pool_alloc(pool, EVENTS_BYTES, POOL_ZERO));
        if (!w->wait_areas || !w->wait_list || !w->events) rc = START_ENOMEM;
    }
    if (rc == 0) rc = create_events(hv, tk, w);

    stmt_worker_fn routine = nullptr;
    if (rc == 0) {
        routine = odbc_call<ov_get_stmt_worker_fn>(hv, OV_GET_STMT_WORKER);
        if (!routine) rc = -1;
    }
    if (rc == 0) {
        w->toolkit = tk;
        host_thread_params params{};
        // The routine takes the record as its one pointer argument.
        params.routine = reinterpret_cast<int32_t (*)(void*)>(routine);
        params.arg = w;
        params.start_event = w->events[WEV_START];
        params.end_event = w->events[WEV_ENDED];
        w->thread = tk->ops->create_thread(tk, &params);
        if (!w->thread) rc = START_ENOMEM;
    }

    if (rc != 0) {
        release_worker(pool, w);
        return rc;
    }
    context_of(vector)->worker = w;
    // The routine runs only now, with the thread object in the record.
    w->events[WEV_START]->ops->post(w->events[WEV_START], 0);
    return 0;
}

void stmt_worker_stop(dbms_vector* vector) {
    const host_vector* hv = module_host();
    engine_ctx* ctx = context_of(vector);
    stmt_worker_record* w = ctx->worker;
    if (!w) return;
    host_event* stop = w->events[WEV_STOP];
    stop->ops->post(stop, 0);
    // The thread still uses the record until it has ended: no wait that gives
    // up early may let it be freed under the thread.
    int32_t index = -1;
    int32_t rc;
    do {
        index = -1;
        rc = host_call<svc::wtgwait>(hv, &index, 1, 1, &w->wait_list[WEV_ENDED]);
    } while (index < 0 && rc == TK_TIMEOUT);
    ctx->worker = nullptr;
    if (index < 0) return;  // the wait cannot be made: the record stays with the running thread
    release_worker(engine_pool(vector), w);
}
