// A TCP relay on the loopback between a client and a server of the test
// set-up: it forwards both ways until told to freeze (it stops forwarding
// and keeps every connection open, as a frozen server or a vanished network
// looks to the client), to close (both ends of every connection, and of any
// that comes after), or to forward again. It can also freeze by itself the
// moment a client sends a given text (a step of the client's, such as its
// ROLLBACK, then never reaches the server), and tells which watched texts
// a client has sent.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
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
    // From now on, what clients send is looked at for `text`; with `freeze`
    // the relay freezes when it comes, holding back the bytes that carry it
    // (they go on when it forwards again).
    void watch_sent(const std::string& text, bool freeze);
    // Whether a client has sent the watched text.
    bool sent(const std::string& text);
    // The local ports of every connection the relay made to the server: the
    // client ports the server shows its sessions by.
    std::vector<uint16_t> server_side_ports();

private:
    struct pair {
        int client = -1, server = -1;
        std::string tail;  // the end of what the client sent last: a text may span two reads
        std::string held;  // what the client sent that froze the relay
    };
    struct watched {
        std::string text;
        bool freeze = false;
        bool seen = false;
    };
    void run();
    void close_all();
    bool from_client(pair& p);

    uint16_t target_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    mode mode_ = mode::forwarding;
    bool stop_ = false;
    std::vector<watched> watched_;
    std::vector<pair> pairs_;  // the relay thread's alone
    std::vector<uint16_t> server_side_ports_;  // under mutex_
    std::thread thread_;
};

}  // namespace testenv
