// A signal while the load ends (the data source takes in the rows: COPY
// INTO, the external table's INSERT, the last array and the commit): zor is
// inside one call then. With ZOR_ODBC_ENABLE_INTERRUPT=YES the engine runs
// its statements on a worker whose attention routine cancels them, and the
// signal is raised as an attention; without it nothing can stop that
// statement, and zor says so at once. Either way the load's outcome says
// what became of the table.
#pragma once
#include <atomic>
#include <thread>

class load_end_watch {
public:
    explicit load_end_watch(const char* command);
    ~load_end_watch();
    load_end_watch(const load_end_watch&) = delete;
    load_end_watch& operator=(const load_end_watch&) = delete;

    // The signal raised as an attention during the end, 0 when none was.
    int cancelled_by() const { return cancelled_by_.load(); }

private:
    void watch();

    const char* command_;
    std::atomic<bool> done_{false};
    std::atomic<int> cancelled_by_{0};
    std::thread thread_;
};
