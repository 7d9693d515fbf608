#include "platform/dravello/read_thread_pool.h"

#include <system_error>
#include <thread>
#include <vector>

bool run_on_threads(int32_t count, const std::function<void(int32_t)>& task) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count > 0 ? count : 0));
    bool started = true;
    for (int32_t i = 0; i < count && started; ++i) {
        try {
            threads.emplace_back(task, i);
        } catch (const std::system_error&) {
            started = false;
        }
    }
    for (std::thread& t : threads) t.join();
    return started;
}
