// The load's end (the data source takes in the rows: COPY INTO, the
// external table's INSERT, the last array and the commit): zor is inside
// one call then, and whether the rows are committed is not known until it
// returns. With ZOR_ODBC_ENABLE_INTERRUPT=YES the engine runs its
// statements on a worker whose attention routine cancels them, and a
// signal is raised as an attention; without it the signal watch waits for
// the call a bounded time. Either way the load's outcome says what became
// of the table.
#pragma once

class load_end_watch {
public:
    // `commits`: the end commits the rows; a load given up ends in its
    // roll-back, and a signal then says that nothing was committed.
    explicit load_end_watch(bool commits);
    ~load_end_watch();
    load_end_watch(const load_end_watch&) = delete;
    load_end_watch& operator=(const load_end_watch&) = delete;

    // The signal raised as an attention during the load or its end, 0 when none
    // was; known once the end has returned (finish()).
    int cancelled_by() const { return cancelled_by_; }
    // The end returned: no statement is cancelled from here on.
    void finish();

private:
    int cancelled_by_ = 0;
    bool finished_ = false;
};
