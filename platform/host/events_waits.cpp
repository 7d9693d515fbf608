// Events, their wait areas, wtgwait and wtgclr.
//
// host_event_init binds a 24-byte link block to a 32-byte wait area; an
// event created with that link marks the area posted whenever it is posted.
// Layout the host gives them:
//   link: word 0 the wait area, word 1 LINK_MAGIC.
//   wait area: word 0 posted (0/1), word 1 the posted value, word 2 the
//   event bound to it, word 3 AREA_MAGIC.
#include <chrono>
#include <unordered_set>

#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin::detail {
namespace {

constexpr uint64_t LINK_MAGIC = 0x4B4E494C54534F48ull;  // "HOSTLINK"
constexpr uint64_t AREA_MAGIC = 0x4154494157545348ull;  // "HSTWAITA"

struct event_record {
    host_event base;  // first: the object handed out
    bool posted = false;
    uint64_t value = 0;
    host_wait_area* area = nullptr;
};

std::mutex g_wait_mutex;
wait_signal g_wait_cv;
std::unordered_set<event_record*> g_events;

// An event the host did not hand out (or one already released) is misuse.
event_record* record_of(host_event* ev) {
    auto* rec = reinterpret_cast<event_record*>(ev);
    if (g_events.count(rec)) return rec;
    misuse_report("use of an event that is not live", ev);
    return nullptr;
}

void ev_reset(host_event* ev) {
    std::lock_guard lock(g_wait_mutex);
    event_record* rec = record_of(ev);
    if (!rec) return;
    rec->posted = false;
    if (rec->area) rec->area->words[0] = 0;
}

// The wait woken is woken once the mutex is free, so it does not block on
// it again at once.
void ev_post(host_event* ev, uint64_t value) {
    wake_list wakes;
    {
        std::lock_guard lock(g_wait_mutex);
        event_post_locked(ev, value, &wakes);
    }
    wakes.wake();
}

int32_t ev_test(host_event* ev, uint64_t* value) {
    std::lock_guard lock(g_wait_mutex);
    event_record* rec = record_of(ev);
    if (!rec) return 0;
    if (value) *value = rec->value;
    return rec->posted ? 1 : 0;
}

void ev_release(host_event* ev) {
    std::lock_guard lock(g_wait_mutex);
    event_record* rec = record_of(ev);
    if (!rec) return;
    if (rec->area && rec->area->words[2] == reinterpret_cast<uint64_t>(rec)) rec->area->words[2] = 0;
    g_events.erase(rec);
    delete rec;
}

constexpr host_event_ops k_event_ops = {&ev_reset, &ev_post, &ev_test, &ev_release};

int32_t event_init_service(host_event_link* link, host_wait_area* area) {
    if (!link || !area) return HOST_EBADARG;
    std::lock_guard lock(g_wait_mutex);
    link->words[0] = reinterpret_cast<uint64_t>(area);
    link->words[1] = LINK_MAGIC;
    link->words[2] = 0;
    area->words[0] = 0;
    area->words[1] = 0;
    area->words[2] = 0;
    area->words[3] = AREA_MAGIC;
    return 0;
}

bool area_valid(const host_wait_area* area) { return area && area->words[3] == AREA_MAGIC; }

// Blocks until one of the areas is posted; index names it. An attention
// raised meanwhile runs its routine on this thread, and the wait goes on.
// The thread's wait limit, when it has one, ends the wait with TK_TIMEOUT.
int32_t wtgwait_service(int32_t* index, int32_t /*mode*/, int32_t count, host_wait_area* const* areas) {
    if (index) *index = -1;
    if (!index || count <= 0 || !areas) return HOST_EBADARG;
    for (int32_t k = 0; k < count; ++k)
        if (!area_valid(areas[k])) return HOST_EBADARG;
    const int32_t limit_ms = this_thread_state().wait_limit_ms;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
    std::unique_lock lock(g_wait_mutex);
    for (;;) {
        if (attention_routine routine = attention_due_locked()) {
            lock.unlock();
            routine();
            lock.lock();
            continue;
        }
        for (int32_t k = 0; k < count; ++k)
            if (areas[k]->words[0] != 0) {
                *index = k;
                return 0;
            }
        const void* const* keys = reinterpret_cast<const void* const*>(areas);
        if (limit_ms < 0) {
            g_wait_cv.wait(lock, keys, count);
        } else if (g_wait_cv.wait_until(lock, deadline, keys, count) == std::cv_status::timeout) {
            for (int32_t k = 0; k < count; ++k)
                if (areas[k]->words[0] != 0) {
                    *index = k;
                    return 0;
                }
            return TK_TIMEOUT;
        }
    }
}

// Clears the posted state of the area and of the event bound to it.
int32_t wtgclr_service(host_wait_area* area) {
    if (!area_valid(area)) return HOST_EBADARG;
    std::lock_guard lock(g_wait_mutex);
    area->words[0] = 0;
    if (auto* rec = reinterpret_cast<event_record*>(area->words[2]); rec && g_events.count(rec)) rec->posted = false;
    return 0;
}

}  // namespace

std::mutex& wait_mutex() { return g_wait_mutex; }
wait_signal& wait_cv() { return g_wait_cv; }

host_event* event_new(host_event_desc* desc) {
    if (!object_creation_permitted()) return nullptr;
    std::lock_guard lock(g_wait_mutex);
    auto* rec = new event_record;
    rec->base.ops = &k_event_ops;
    host_event_link* link = desc ? desc->link : nullptr;
    if (link && link->words[1] == LINK_MAGIC) {
        auto* area = reinterpret_cast<host_wait_area*>(link->words[0]);
        if (area_valid(area)) {
            rec->area = area;
            area->words[2] = reinterpret_cast<uint64_t>(rec);
        }
    }
    g_events.insert(rec);
    return &rec->base;
}

bool event_known_locked(host_event* ev) { return record_of(ev) != nullptr; }

bool event_posted_locked(host_event* ev) {
    event_record* rec = record_of(ev);
    return rec && rec->posted;
}

void event_post_locked(host_event* ev, uint64_t value, wake_list* later) {
    event_record* rec = record_of(ev);
    if (!rec) return;
    rec->posted = true;
    rec->value = value;
    if (rec->area) {
        rec->area->words[0] = 1;
        rec->area->words[1] = value;
    }
    g_wait_cv.notify_for(ev, rec->area, later);
}

int64_t events_live() {
    std::lock_guard lock(g_wait_mutex);
    return static_cast<int64_t>(g_events.size());
}

void events_start() {
    events_stop();
    serve<svc::event_init>(&event_init_service);
    serve<svc::wtgwait>(&wtgwait_service);
    serve<svc::wtgclr>(&wtgclr_service);
}

void events_stop() {
    std::lock_guard lock(g_wait_mutex);
    for (auto* rec : g_events) delete rec;
    g_events.clear();
}

}  // namespace standin::detail
