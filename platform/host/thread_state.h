// What the stand-in host keeps per thread, as a real host keeps it per task:
// the substitution texts of messages, the task's abort status, the wait
// limit, and the injected failures with their counts. A failure injected on
// one thread never fires on another, so a sweep over the failures of one
// operation stays the same whatever other threads do meanwhile.
//
// The state belongs to the running host: a thread that first looks at it
// after a host start finds it fresh.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace standin::detail {

struct thread_state {
    uint64_t generation = 0;
    // Blocks asked of any pool and pool creations; the one that fails.
    int64_t allocations = 0;
    int64_t allocation_fails_at = 0;
    // Toolkit objects created (events, threads, transcoders, NLS handles).
    int64_t objects = 0;
    int64_t object_fails_at = 0;
    // Conversions (host_transcode and a transcoder's convert).
    int64_t conversions = 0;
    int64_t conversion_fails_at = 0;
    int32_t conversion_status = 0;
    // Substitution texts of the latest host_set_msg_params.
    std::vector<std::string> msg_params;
    // The task of the thread: the status of its latest host_abort_task and
    // the named values kept in the scope of the host's task record.
    int32_t abort_status = 0;
    std::map<std::string, uint64_t> task_values;
    // Every host wait of the thread gives up after this many milliseconds; -1 none.
    int32_t wait_limit_ms = -1;
};

thread_state& this_thread_state();
// A new host: every thread's state is fresh when it next looks.
void thread_states_renew();

// Counting helpers: each counts one and answers false when the injected
// failure falls on it.
bool allocation_permitted();
bool object_creation_permitted();
// 0, or the status the injected failure answers.
int32_t conversion_failure();

}  // namespace standin::detail
