// Events, wait areas and attention as the families of the stand-in share
// them. One mutex serves every wait, so that events, wait areas and the
// attention state stay consistent with each other; the wake-ups go by what
// each wait is for (wait_signal.h).
#pragma once
#include <cstdint>
#include <mutex>

#include "host/host_objects.h"
#include "host/host_services.h"
#include "platform/host/wait_signal.h"

namespace standin::detail {

std::mutex& wait_mutex();
wait_signal& wait_cv();

// The toolkit's event creation.
host_event* event_new(host_event_desc* desc);
// With wait_mutex held.
bool event_known_locked(host_event* ev);
bool event_posted_locked(host_event* ev);
// With later, the waits it wakes are woken when later wakes (after the
// mutex is let go).
void event_post_locked(host_event* ev, uint64_t value, wake_list* later = nullptr);
int64_t events_live();

// With wait_mutex held: the attention routine to run now (pending, enabled
// and installed), which is then no longer pending; null otherwise.
attention_routine attention_due_locked();

}  // namespace standin::detail
