// Events, wait areas and attention as the families of the stand-in share
// them. One mutex and one condition variable serve every wait: posts are
// rare and waiters few, and one lock keeps events, wait areas and the
// attention state consistent with each other.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/host_objects.h"
#include "host/host_services.h"

namespace standin::detail {

std::mutex& wait_mutex();
std::condition_variable& wait_cv();

// The toolkit's event creation.
host_event* event_new(host_event_desc* desc);
// With wait_mutex held.
bool event_known_locked(host_event* ev);
bool event_posted_locked(host_event* ev);
void event_post_locked(host_event* ev, uint64_t value);
int64_t events_live();

// With wait_mutex held: the attention routine to run now (pending, enabled
// and installed), which is then no longer pending; null otherwise.
attention_routine attention_due_locked();

}  // namespace standin::detail
