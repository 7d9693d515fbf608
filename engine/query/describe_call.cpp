/*
 * Reports ODBC failures and times the statement's DBMS work. timer_start and timer_stop must
 * bracket the timed call. The elapsed seconds are added to the prepare timer's total and replace
 * its last value, and a trace line is written when snapshots and statement logging are on.
 */
#include "engine/query/describe_call.h"

int32_t describe_call::fail_with(int32_t own_status) {
    const int32_t reported = report();
    if (reported != 0) return reported;
    message_as_param();
    return own_status;
}

void describe_call::timer_start() {
    if (ctx->timer_on) host_call<svc::clock_read>(hv, &ctx->timer_start);
}

void describe_call::timer_stop() {
    if (!ctx->timer_on) return;
    host_call<svc::clock_read>(hv, &ctx->timer_end);
    const double seconds = host_call<svc::clock_seconds>(hv, &ctx->timer_start, &ctx->timer_end);
    ctx->prepare_timer.total += seconds;
    ctx->prepare_timer.last = seconds;
    if (ctx->timer_snapshots && host_trace_on(hv, TRACE_STATEMENT_LOG))
        host_call<svc::trace_printf>(hv, "DBMS_TIMER snapshot: %d seconds.", static_cast<int>(seconds));
}
