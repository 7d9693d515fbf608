// The progress of a long read, write or copy on standard error: after two
// seconds, when standard error is a terminal, the rows done and the rate,
// at most four times a second, cleared at the end.
#pragma once
#include <chrono>

class zor_progress {
public:
    // verb: "read", "written", "copied". rows_to_terminal: the rows go to
    // standard output as they come and it is a terminal too, so no line is
    // shown between them.
    explicit zor_progress(const char* verb, bool rows_to_terminal = false);
    zor_progress(const zor_progress&) = delete;
    zor_progress& operator=(const zor_progress&) = delete;
    ~zor_progress() { end(); }

    void update(long long rows) {
        if (on_) show(rows);
    }
    // Clears the line (once); before the command prints what follows the rows.
    void end();
    // Clears the line of the progress shown now, if any (before a message).
    static void clear_shown();

private:
    void show(long long rows);

    const char* verb_;
    bool on_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_, last_;
};
