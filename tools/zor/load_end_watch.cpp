/*
 * Marks the end as committing when asked; finish, run once even from the destructor, stops
 * cancelling and keeps the signal if it raised an attention.
 */
#include "tools/zor/load_end_watch.h"

#include "tools/zor/load_signals.h"

load_end_watch::load_end_watch(bool commits) {
    if (commits) load_signal_state(load_state::ending);
}

load_end_watch::~load_end_watch() { finish(); }

void load_end_watch::finish() {
    if (finished_) return;
    finished_ = true;
    if (load_signal_cancel_off()) cancelled_by_ = load_signal();
}
