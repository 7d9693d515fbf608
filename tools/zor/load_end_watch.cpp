#include "tools/zor/load_end_watch.h"

#include <strings.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host/standin.h"
#include "tools/zor/load_signals.h"

namespace {

// The engine's switch, read as the engine reads it: the value begins with YES.
bool statements_cancellable() {
    const char* v = std::getenv("ZOR_ODBC_ENABLE_INTERRUPT");
    return v && strncasecmp(v, "YES", 3) == 0;
}

const char* name_of(int s) { return s == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

load_end_watch::load_end_watch(const char* command) : command_(command) {
    // A signal marked before the end gives the load up: the end rolls back.
    if (load_signal() == 0) thread_ = std::thread([this] { watch(); });
}

load_end_watch::~load_end_watch() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (cancelled_by_) standin::withdraw_attention();
}

void load_end_watch::watch() {
    while (!done_.load()) {
        if (const int s = load_signal(); s != 0) {
            if (statements_cancellable()) {
                // Delivered to the wait of the statement running on the
                // worker, or to the next one's.
                standin::raise_attention();
                cancelled_by_ = s;
                std::fprintf(stderr, "zor: %s: %s: the statement that loads the rows is cancelled\n", command_,
                             name_of(s));
            } else {
                std::fprintf(stderr,
                             "zor: %s: %s came while the data source takes in the rows, which no signal stops "
                             "without ZOR_ODBC_ENABLE_INTERRUPT=YES: the load goes on until its statement "
                             "ends\n",
                             command_, name_of(s));
            }
            std::fflush(stderr);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
