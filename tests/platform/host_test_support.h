// A fresh stand-in host per test, and a watchdog for tests that wait on
// threads: a hang ends the program with a message instead of stalling CI.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "host/host_services.h"
#include "platform/host/standin.h"

// Misuse of the host during the test (its own host_stop included) fails
// it, unless the test expects that much.
class HostTest : public testing::Test {
protected:
    void SetUp() override {
        misuse_before_ = standin::misuse_total();
        hv = standin::host_start(options());
    }
    void TearDown() override {
        standin::host_stop();
        EXPECT_EQ(standin::misuse_total() - misuse_before_, expected_misuse) << "misuse of the host";
    }
    virtual standin::host_options options() { return {}; }
    host_vector* hv = nullptr;
    int64_t expected_misuse = 0;

private:
    int64_t misuse_before_ = 0;
};

// Ends the test program when the test neither finishes nor, where it calls
// alive(), moves on within the limit: a long test on a loaded machine says it
// is still moving rather than guessing one limit for the whole of it.
class watchdog {
public:
    // `what` (a seed that repeats the run) is printed with the hang.
    explicit watchdog(std::chrono::seconds limit, std::string what = {})
        : what_(std::move(what)), thread_([this, limit] {
        std::unique_lock lock(mutex_);
        for (;;) {
            const uint64_t seen = beats_;
            if (!cv_.wait_for(lock, limit, [&] { return done_ || beats_ != seen; })) {
                std::fprintf(stderr, "watchdog: the test hung%s%s\n", what_.empty() ? "" : ": ", what_.c_str());
                std::fflush(stderr);
                std::_Exit(97);
            }
            if (done_) return;
        }
    }) {}
    ~watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void alive() {
        {
            std::lock_guard lock(mutex_);
            ++beats_;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    uint64_t beats_ = 0;
    const std::string what_;
    std::thread thread_;
};
