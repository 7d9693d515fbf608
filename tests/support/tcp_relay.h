// A TCP relay on the loopback between a client and a server of the test
// set-up: it forwards both ways until told to freeze (it stops forwarding
// and keeps every connection open, as a frozen server or a vanished network
// looks to the client), to close (both ends of every connection, and of any
// that comes after), or to forward again.
#pragma once
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testenv {

class tcp_relay {
public:
    enum class mode { forwarding, frozen, closed };

    // Listens on 127.0.0.1 at a free port; forwards to 127.0.0.1:target.
    explicit tcp_relay(uint16_t target);
    ~tcp_relay();
    tcp_relay(const tcp_relay&) = delete;
    tcp_relay& operator=(const tcp_relay&) = delete;

    uint16_t port() const { return port_; }
    void set(mode m);

private:
    struct pair {
        int client = -1, server = -1;
    };
    void run();
    void close_all();

    uint16_t target_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    mode mode_ = mode::forwarding;
    bool stop_ = false;
    std::vector<pair> pairs_;  // the relay thread's alone
    std::thread thread_;
};

}  // namespace testenv
