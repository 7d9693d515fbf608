// A pseudo-terminal for the tests of what a user at a terminal sees: the
// slave side for a dialog in this process, or a command started on it as
// its controlling terminal; the master side is typed into and read.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

namespace testenv {

class pseudo_terminal {
public:
    pseudo_terminal();
    ~pseudo_terminal();
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    bool ok() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    // Starts `command` through /bin/sh with the terminal as its standard
    // input, output and error; false when it cannot.
    bool spawn(const std::string& command);
    void type(const std::string& text);
    // Reads what the terminal shows until it holds `text` past the last
    // text waited for; false after `limit`.
    bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20));
    // The spawned command's exit code after reading what it still shows;
    // -1 when it did not end within `limit` (it is then killed).
    int wait_exit(std::chrono::seconds limit = std::chrono::seconds(60));
    const std::string& seen() const { return seen_; }

private:
    void read_some(int timeout_ms);
    int master_ = -1, slave_ = -1;
    pid_t child_ = -1;
    std::string seen_;
    size_t from_ = 0;
};

}  // namespace testenv
