// The host's pool of read threads: runs one task per partition, each on a
// thread of the host toolkit, and returns when every task has returned.
#pragma once
#include <cstdint>
#include <functional>

// Every thread is made before any task runs: when one cannot be made the
// others are ended unstarted, no task has run, and the answer is X_ENOMEM
// (HOST_EBADARG without a toolkit). 0 when every task ran to its end.
int32_t run_on_threads(int32_t count, const std::function<void(int32_t)>& task);
