/*
 * Relays TCP connections from a loopback port of its own to a target port on loopback, on one
 * thread that polls every socket, so a test can cut, freeze or watch the traffic. Other threads
 * change the mode and the watched texts under mutex_, and set writes a byte to the wake pipe so
 * the blocked poll returns and the loop rereads the mode. Only the relay thread touches pairs_
 * until the destructor has joined it.
 */
#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testenv {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool send_all(int to, const char* bytes, size_t n) {
    for (size_t sent = 0; sent < n;) {
        // A peer gone mid-write must not end the test program by SIGPIPE.
        const ssize_t w = send(to, bytes + sent, n - sent, MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += static_cast<size_t>(w);
    }
    return true;
}

// Moves what one side has to the other; false when the side is done.
bool pass(int from, int to) {
    char buffer[65536];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    return send_all(to, buffer, static_cast<size_t>(n));
}

}  // namespace

tcp_relay::tcp_relay(uint16_t target) : target_(target) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname reads back; any failed step
    // leaves the thread unstarted.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    // Started last, once the listener and the wake pipe exist.
    thread_ = std::thread([this] { run(); });
}

tcp_relay::~tcp_relay() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Wakes the poll, which otherwise waits without a limit, so the loop sees stop_.
    if (wake_[1] >= 0) (void)!write(wake_[1], "s", 1);
    if (thread_.joinable()) thread_.join();
    // Runs after the join, so the thread no longer uses pairs_.
    close_all();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

void tcp_relay::set(mode m) {
    {
        std::lock_guard lock(mutex_);
        mode_ = m;
    }
    (void)!write(wake_[1], "m", 1);
}

void tcp_relay::watch_sent(const std::string& text, bool freeze) {
    std::lock_guard lock(mutex_);
    watched_.push_back({text, freeze, false});
}

bool tcp_relay::sent(const std::string& text) {
    std::lock_guard lock(mutex_);
    // True once any watched entry with this text has appeared, whether it froze the relay or not.
    for (const watched& w : watched_)
        if (w.text == text && w.seen) return true;
    return false;
}

// What the client sent goes on, unless it carries a text that freezes the relay.
bool tcp_relay::from_client(pair& p) {
    char buffer[65536];
    const ssize_t n = read(p.client, buffer, sizeof buffer);
    if (n <= 0) return false;
    bool freeze = false;
    {
        std::lock_guard lock(mutex_);
        if (!watched_.empty()) {
            // tail holds the last bytes of earlier reads, as many as the longest watched text, so
            // a text split across reads is still found: with COMMIT watched, a read ending in COM
            // and the next starting with MIT match together.
            const std::string seen = p.tail + std::string(buffer, static_cast<size_t>(n));
            size_t longest = 0;
            for (watched& w : watched_) {
                longest = std::max(longest, w.text.size());
                if (seen.find(w.text) == std::string::npos) continue;
                w.seen = true;
                freeze = freeze || w.freeze;
            }
            p.tail = seen.substr(seen.size() - std::min(seen.size(), longest));
        }
        // Freezing changes the mode for every pair, not just this one.
        if (freeze) mode_ = mode::frozen;
    }
    if (freeze) {
        // The chunk that carries the text is held back until forwarding resumes.
        p.held.append(buffer, static_cast<size_t>(n));
        return true;
    }
    return send_all(p.server, buffer, static_cast<size_t>(n));
}

std::vector<uint16_t> tcp_relay::server_side_ports() {
    std::lock_guard lock(mutex_);
    return server_side_ports_;
}

void tcp_relay::close_all() {
    for (const pair& p : pairs_) {
        close(p.client);
        close(p.server);
    }
    pairs_.clear();
}

void tcp_relay::run() {
    for (;;) {
        mode m;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            m = mode_;
        }
        // While closed, every pair is closed on each pass, and new clients are accepted only to be
        // closed.
        if (m == mode::closed) close_all();
        if (m == mode::forwarding)
            for (pair& p : pairs_) {
                // Held bytes go first, ahead of anything read later, which keeps the client's
                // order.
                if (!p.held.empty()) (void)send_all(p.server, p.held.data(), p.held.size());
                p.held.clear();
            }
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // Frozen: nothing is read, so nothing moves and nothing is closed.
        if (m == mode::forwarding)
            for (const pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        // A failed poll, such as an interrupted one, is simply tried again.
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) {
            char bytes[16];
            (void)!read(wake_[0], bytes, sizeof bytes);
            // The loop starts over, so a new mode or a stop is applied before any socket is
            // served.
            continue;
        }
        if (fds[1].revents) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                if (m == mode::closed) {
                    close(client);
                } else {
                    // A frozen server's system still takes the connection.
                    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_in a = loopback(target_);
                    if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                        pairs_.push_back({client, server, {}, {}});
                        sockaddr_in local{};
                        socklen_t length = sizeof local;
                        if (getsockname(server, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
                            std::lock_guard lock(mutex_);
                            // The relay's own local port on its connection to the target, recorded
                            // once for each connection in the order they were made.
                            server_side_ports_.push_back(ntohs(local.sin_port));
                        }
                    } else {
                        close(client);
                        if (server >= 0) close(server);
                    }
                }
            }
        }
        // Pair entries start at index 2, two for each pair in pairs_ order (i 4 and 5 are pair 1);
        // only forwarding adds them, and pairs accepted in this pass come after the polled ones.
        for (size_t i = 2; i < fds.size(); i += 2) {
            pair& p = pairs_[(i - 2) / 2];
            bool open = true;
            if (fds[i].revents) open = from_client(p);
            if (open && fds[i + 1].revents) open = pass(p.server, p.client);
            if (!open) {
                close(p.client);
                close(p.server);
                // Marked rather than erased, so the indexes stay valid until the loop ends.
                p.client = p.server = -1;
            }
        }
        std::erase_if(pairs_, [](const pair& p) { return p.client < 0; });
    }
}

}  // namespace testenv
