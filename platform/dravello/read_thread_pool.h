// The host's pool of read threads: runs one task per partition, each on a
// thread of its own, and returns when every task has returned.
#pragma once
#include <cstdint>
#include <functional>

// False when a thread could not be started; the tasks started run to
// their end before it returns.
bool run_on_threads(int32_t count, const std::function<void(int32_t)>& task);
