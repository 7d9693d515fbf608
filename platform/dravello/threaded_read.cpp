// The host's threaded read as DRAVELLO drives it: the table is opened and
// described on the calling thread, the driver prepares the shared record
// and writes one clause per partition, then each partition is opened, read
// block by block and closed on a thread of its own. The opens and closes
// take turns (they write the open's read statement and error block); the
// fetches run side by side. The read's WHERE goes with every thread's
// SELECT, and each row the threads fetch is tested against it as the
// unthreaded read tests it. A read the driver declines to partition is read
// unthreaded.
#include "platform/dravello/threaded_read.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/partition_clauses.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/read_thread_pool.h"
#include "platform/dravello/where_writer.h"

namespace {

constexpr int SLOT_DUYOTINI = 598;
constexpr int SLOT_DUYOTOPN = 599;
constexpr int SLOT_DUYOTCLS = 600;
constexpr int SLOT_DUYOTFREE = 601;
constexpr int SLOT_DUYOTMOD = 607;
constexpr int SLOT_DUYOTGET = 645;
constexpr int32_t NO_PARTITION_COLUMN = static_cast<int32_t>(0x80121036u);
constexpr int32_t PARTITION_REFUSED = static_cast<int32_t>(0x80121038u);
constexpr int32_t END_OF_DATA = static_cast<int32_t>(0x803FC064u);

using read_op = int32_t (*)(stmt_ctx* ctx, yot_host_read* read);
using mod_op = int32_t (*)(stmt_ctx* ctx, int32_t* state_word, int32_t* partitions);
using thread_op = int32_t (*)(stmt_ctx* ctx, yot_host_thread* thread);
using get_op = int32_t (*)(yot_host_thread* thread);
using ctx_op = int32_t (*)(stmt_ctx* ctx);

struct read_run {
    read_run(dbms_vector* v, stmt_ctx* c, const threaded_read_request* q, threaded_read_result* r)
        : vector(v), ctx(c), request(q), result(r) {}
    dbms_vector* vector;
    stmt_ctx* ctx;
    const threaded_read_request* request;
    threaded_read_result* result;
    yot_host_read host_read{};
    std::vector<std::string> clauses;
    const where_plan* where = nullptr;  // the read's WHERE, tested on every row

    std::mutex turn_lock;  // opens and closes, one at a time
    std::condition_variable turn_changed;
    int32_t next_open = 0;
    std::mutex deliver_lock;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> fetches{0};
    std::mutex failure_lock;
    int32_t failure = 0;

    void record_failure(int32_t partition, int32_t rc, const yot_host_thread& th) {
        stop = true;
        const std::lock_guard hold(failure_lock);
        if (failure != 0) return;
        failure = rc;
        result->failed_partition = partition;
        result->native_error = th.native_error;
        if (th.message_flag == 1 && th.message && th.message_length > 0) {
            const auto n = static_cast<size_t>(std::min<int64_t>(th.message_length, sizeof result->message - 1));
            std::memcpy(result->message, th.message, n);
            result->message[n] = '\0';
        }
    }

    int32_t open_partition(int32_t i, yot_host_thread* th) {
        std::unique_lock hold(turn_lock);
        turn_changed.wait(hold, [&] { return next_open == i; });
        int32_t rc = 0;
        if (stop) rc = HOST_EREFUSED;
        if (rc == 0) {
            set_partition_clause(ctx, clauses[static_cast<size_t>(i)]);
            rc = vector->op<ctx_op>(SLOT_DUBLDSEL)(ctx);
            clear_partition_clause(ctx);
        }
        if (rc == 0) rc = vector->op<thread_op>(SLOT_DUYOTOPN)(ctx, th);
        ++next_open;
        turn_changed.notify_all();
        return rc;
    }

    int32_t close_partition(yot_host_thread* th) {
        const std::lock_guard hold(turn_lock);
        return vector->op<thread_op>(SLOT_DUYOTCLS)(ctx, th);
    }

    // The block's rows that the WHERE selects, in runs of rows side by side;
    // the rows are tested before the delivery lock is taken.
    void deliver(int32_t i, const yot_host_thread& th) {
        const auto* rows = static_cast<const char*>(th.rowset);
        const int64_t stride = host_read.row_bytes;
        std::vector<std::pair<int32_t, int32_t>> runs;
        if (!where) runs.emplace_back(0, th.rows);
        for (int32_t r = 0; where && r < th.rows; ++r) {
            if (!where_matches(where, rows + r * stride)) continue;
            if (!runs.empty() && runs.back().second == r) ++runs.back().second;
            else runs.emplace_back(r, r + 1);
        }
        const std::lock_guard hold(deliver_lock);
        for (const auto& [first, end] : runs) {
            // A block fetched after the sink said enough goes nowhere.
            if (stop) return;
            const bool more = request->sink(request->sink_arg, i, rows + first * stride, end - first, stride);
            result->rows += end - first;
            if (!more) stop = true;
        }
    }

    void read_partition(int32_t i) {
        yot_host_thread th{};
        th.read = &host_read;
        th.partition = i;
        int32_t rc = open_partition(i, &th);
        const bool opened = rc == 0;
        if (opened && request->before_first_fetch) request->before_first_fetch(request->sink_arg, i);
        const auto get = vector->op<get_op>(SLOT_DUYOTGET);
        while (rc == 0 && !stop) {
            rc = get(&th);
            ++fetches;
            if (rc == 0 && th.rows > 0) deliver(i, th);
        }
        if (rc == END_OF_DATA) rc = 0;
        if (rc != 0 && rc != HOST_EREFUSED) record_failure(i, rc, th);
        if (opened) {
            const int32_t closed = close_partition(&th);
            if (closed != 0) record_failure(i, closed, th);
        }
    }
};

// The unthreaded read of a table the driver would not partition.
int32_t read_unthreaded(dbms_vector* vector, conn_block* library, const threaded_read_request* request,
                        threaded_read_result* result) {
    table_cursor* cursor = nullptr;
    int32_t rc = open_table(vector, library, &request->read, &cursor);
    if (rc != 0) return rc;
    if (request->described) request->described(request->sink_arg, cursor);
    while ((rc = next_row(vector, cursor)) == 0 || (rc > 0 && rc != X_WEOF)) {
        ++result->rows;
        if (!request->sink(request->sink_arg, 0, cursor->current_row, 1, cursor->row_length)) {
            rc = X_WEOF;
            break;
        }
    }
    if (rc == X_WEOF) rc = 0;
    const int32_t closed = close_table(vector, cursor);
    return rc != 0 ? rc : closed;
}

}  // namespace

int32_t threaded_read(dbms_vector* vector, conn_block* library, const threaded_read_request* request,
                      threaded_read_result* result) {
    if (!vector || !library || !request || !request->sink || !result) return HOST_EBADARG;
    *result = {};
    result->failed_partition = -1;

    read_request open_request = request->read;
    open_request.flags |= READREQ_NO_CURSOR;
    table_cursor* cursor = nullptr;
    int32_t rc = open_table(vector, library, &open_request, &cursor);
    if (rc != 0) return rc;
    read_run run(vector, cursor->ctx, request, result);
    run.where = cursor->where;
    partition_asked asked;
    rc = partitions_asked(run.ctx, &asked);
    // The driver's reason of a refusal is its substitution text.
    if (rc == 0) host_call<svc::set_msg_params>(module_host(), 0);
    if (rc == 0) rc = vector->op<read_op>(SLOT_DUYOTINI)(run.ctx, &run.host_read);
    // NO_PARTITION=YES hands the driver the state word that refuses the
    // partitioning; clauses the user gave are the partitions as they stand.
    int32_t state_word = asked.unthreaded ? 1 : 0;
    int32_t partitions = request->threads;
    if (rc == 0 && !asked.unthreaded && asked.given) {
        rc = set_partition_list(run.ctx, asked.clauses);
        partitions = static_cast<int32_t>(asked.clauses.size());
    } else if (rc == 0) {
        rc = vector->op<mod_op>(SLOT_DUYOTMOD)(run.ctx, &state_word, &partitions);
    }
    // Why the read is declined, kept before the unthreaded read sets other texts.
    if (asked.unthreaded && rc == PARTITION_REFUSED)
        std::snprintf(result->message, sizeof result->message, "%s", "the data-set option NO_PARTITION=YES asks for it");
    else if (rc == NO_PARTITION_COLUMN || rc == PARTITION_REFUSED)
        (void)host_call<svc::get_msg_param>(module_host(), 1, result->message,
                                            static_cast<int32_t>(sizeof result->message));
    if (rc == 0) {
        run.clauses = partition_clauses_of(run.ctx);
        if (static_cast<int32_t>(run.clauses.size()) != partitions) rc = HOST_EBADARG;
    }
    if (rc == 0) {
        if (request->described) request->described(request->sink_arg, cursor);
        result->threads = partitions;
        // A thread that cannot be made fails the read before any partition
        // is read: none of the others is left waiting for its turn.
        rc = run_on_threads(partitions, [&run](int32_t i) { run.read_partition(i); });
        if (rc != 0) result->threads = 0;
        if (rc == 0) rc = run.failure;
        result->fetches = run.fetches;
    }
    if (run.host_read.info) (void)vector->op<read_op>(SLOT_DUYOTFREE)(run.ctx, &run.host_read);
    const int32_t closed = close_table(vector, cursor);
    if (rc == 0) rc = closed;
    if (rc == NO_PARTITION_COLUMN || rc == PARTITION_REFUSED) {
        result->decline = rc;
        result->threads = 0;
        return read_unthreaded(vector, library, request, result);
    }
    return rc;
}
