/*
 * Replaces an output table through a work table of a fresh name. replace_open probes for a free
 * name, opens it for output and records a plan (library, target, work name, options) keyed by the
 * new stmt_ctx. replace_close takes that plan out and closes the open. When the close succeeded
 * and the output is not discarded, it swaps the work table into place with SIGINT and SIGTERM
 * held; when no drop, rename or unknown swap is reported, it drops the work table. replace_abandon
 * takes the plan for an open that failed before its rows. One mutex guards the shared plan map,
 * and take_plan removes each plan, so a second close or abandon finds none.
 */
#include "platform/dravello/write_replace.h"

#include <pthread.h>
#include <signal.h>

#include <map>
#include <mutex>

#include "host/status_codes.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/table_swap.h"
#include "platform/dravello/unique_number.h"
#include "platform/dravello/write_road.h"
#include "records/driver_records.h"
#include "records/stmt_state.h"

namespace {

// The status road_exists answers when no table has the name; both the name search and
// drop_if_there test for it.
constexpr int32_t TABLE_ABSENT = -12345;
// The most numbers tried before replace_free_name gives up with HOST_EREFUSED.
constexpr int k_name_tries = 20;
// A data source that tells no limit still gets a name of sensible length.
constexpr int32_t k_default_name_limit = 128;

struct replace_plan {
    conn_block* library = nullptr;
    std::string table, work, options;
};

std::mutex g_plans_lock;
// Made on first use and guarded by g_plans_lock.
std::map<const stmt_ctx*, replace_plan>& plans() {
    static std::map<const stmt_ctx*, replace_plan> map;
    return map;
}

// Moves the plan out and erases it, so each plan serves one close or abandon; false when ctx has
// none.
bool take_plan(const stmt_ctx* ctx, replace_plan* out) {
    std::lock_guard<std::mutex> hold(g_plans_lock);
    const auto it = plans().find(ctx);
    if (it == plans().end()) return false;
    *out = std::move(it->second);
    plans().erase(it);
    return true;
}

// SIGINT and SIGTERM wait while the new table takes the old one's place:
// the signal comes after the swap.
class held_signals {
public:
    // Blocks both signals, saving the old mask; the destructor restores it, and a signal that came
    // in between is delivered then, after the swap.
    held_signals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~held_signals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    sigset_t old_{};
};

// Reads max_table_name_len from the library's connection; a missing record, 0 or a negative value
// gives 128.
int32_t name_limit(const conn_block* library) {
    const conn_block* connection = library ? library_connection(library) : nullptr;
    const auto* record = connection ? static_cast<const dbconstr*>(connection->pdbconstr) : nullptr;
    const int32_t limit = record && record->dbms_info ? record->dbms_info->max_table_name_len : 0;
    return limit > 0 ? limit : k_default_name_limit;
}

int32_t length_of(const std::string& s) { return static_cast<int32_t>(s.size()); }

// 0 when the table is not there (any more), else the failed probe's or drop's status.
int32_t drop_if_there(dbms_vector* v, const replace_plan& p, const std::string& table) {
    // Probing first makes a table that is already gone count as success, not as a failed drop.
    const int32_t rc = road_exists(v, p.library, table.data(), length_of(table), p.options.data(), length_of(p.options));
    if (rc == TABLE_ABSENT) return 0;
    if (rc != 0) return rc;
    return road_drop(v, p.library, table.data(), length_of(table), p.options.data(), length_of(p.options));
}

}  // namespace

// For table "orders" and number 42 the tail is "_zor42". With limit 12 nothing is cut (6 + 6 =
// 12): "orders_zor42". With limit 10, keep = 4: "orde_zor42".
std::string replace_work_name(const std::string& table, int32_t limit, uint64_t number) {
    const std::string tail = "_zor" + std::to_string(number);
    std::string head = table;
    if (limit > 0 && head.size() + tail.size() > static_cast<size_t>(limit)) {
        // keep is below head.size() here, so head[keep] exists. A limit no longer than the tail
        // leaves keep 0, and the name is the tail alone.
        size_t keep = static_cast<size_t>(limit) > tail.size() ? static_cast<size_t>(limit) - tail.size() : 0;
        // Not inside a character: continuation bytes are 10xxxxxx.
        while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;
        head.resize(keep);
    }
    return head + tail;
}

int32_t replace_free_name(dbms_vector* v, conn_block* library, const std::string& table, const std::string& options,
                          std::string* out) {
    const int32_t limit = name_limit(library);
    for (int attempt = 0; attempt < k_name_tries; ++attempt) {
        double number = 0;
        // Each attempt asks for a new number, cast from double to uint64_t.
        int32_t rc = eng_unique_number(&number);
        if (rc != 0) return rc;
        *out = replace_work_name(table, limit, static_cast<uint64_t>(number));
        rc = road_exists(v, library, out->data(), length_of(*out), options.data(), length_of(options));
        if (rc == TABLE_ABSENT) return 0;
        if (rc != 0) return rc;  // else a table of that name is there: another number
    }
    return HOST_EREFUSED;
}

int32_t replace_open(dbms_vector* v, conn_block* library, const output_table_spec* spec, linked_table* linked,
                     stmt_ctx** out) {
    *out = nullptr;
    replace_plan p;
    p.library = library;
    p.table.assign(spec->table, static_cast<size_t>(spec->table_length));
    // Options are kept only when given with a positive length; otherwise they stay empty.
    if (spec->dataset_options && spec->dataset_length > 0)
        p.options.assign(spec->dataset_options, static_cast<size_t>(spec->dataset_length));
    int32_t rc = replace_free_name(v, library, p.table, p.options, &p.work);
    if (rc != 0) return rc;
    stmt_ctx* ctx = nullptr;
    rc = road_open(v, library, p.work.data(), length_of(p.work), p.options.data(), length_of(p.options), OPEN_OUTPUT,
                   &ctx, linked);
    if (rc != 0) return rc;
    std::lock_guard<std::mutex> hold(g_plans_lock);
    // Registered only after road_open gave the ctx that keys it. A failed open leaves no plan and
    // *out null.
    plans()[ctx] = std::move(p);
    *out = ctx;
    return 0;
}

bool is_replace_open(const stmt_ctx* ctx) {
    std::lock_guard<std::mutex> hold(g_plans_lock);
    return plans().count(ctx) != 0;
}

bool created_with_rows(const stmt_ctx* ctx) {
    const auto* state = ctx ? static_cast<const stmt_state*>(ctx->state) : nullptr;
    return state && (state->flags & STATE_CREATE_WITH_ROWS);
}

bool created_alone(const stmt_ctx* ctx) {
    const auto* state = ctx ? static_cast<const stmt_state*>(ctx->state) : nullptr;
    return state && (state->flags & STATE_TABLE_CREATED) && !(state->flags & STATE_CREATE_WITH_ROWS);
}

int32_t replace_close(dbms_vector* v, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows) {
    replace_plan p;
    // Without a plan this ctx is no replace open, or it was already closed or abandoned.
    if (!take_plan(ctx, &p)) return HOST_EBADARG;
    // The outcome starts with OUTPUT_WORK_TABLE; swap_tables and the drop below add their bits.
    uint32_t o = OUTPUT_WORK_TABLE | (created_with_rows(ctx) ? OUTPUT_WITH_ROWS : 0);
    const bool discard = (ctx->status & CTXSTAT_DISCARD_OUTPUT) != 0;
    int32_t rc = 0;
    road_close(v, ctx, &rc, failed_rows);
    if (rc >= 0 && !discard) {
        o |= OUTPUT_COMMITTED;
        // Signals stay held until the block ends, after swap_tables returns.
        held_signals hold;
        table_swap swap;
        swap.library = p.library;
        swap.table = p.table;
        swap.work = p.work;
        swap.options = p.options;
        const int32_t step = swap_tables(v, swap, &o);
        // A failed swap step's status replaces the close's.
        if (step != 0) rc = step;
    }
    // The old table stays: the new one goes, with whatever rows it took.
    // After a commit whose answer was lost it may be the table named now.
    if (!(o & (OUTPUT_OLD_DROPPED | OUTPUT_RENAMED | OUTPUT_SWAP_UNKNOWN)) && drop_if_there(v, p, p.work) == 0) o |= OUTPUT_WORK_DROPPED;
    // Written last, so it includes OUTPUT_WORK_DROPPED.
    if (outcome) *outcome = o;
    return rc;
}

void replace_abandon(dbms_vector* v, stmt_ctx* ctx) {
    replace_plan p;
    if (!take_plan(ctx, &p)) return;
    // Read while the open is still open, before road_close.
    const bool made = created_alone(ctx);
    // Set before the close so that road_close discards the rows.
    ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    road_close(v, ctx, nullptr);
    if (made) (void)drop_if_there(v, p, p.work);
}
