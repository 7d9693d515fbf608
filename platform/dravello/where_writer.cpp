// The WHERE writer's plans and DRAVELLO's expression services.
#include "platform/dravello/where_writer.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/passdown.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/where_ast.h"
#include "platform/dravello/where_passdown.h"

// Each open's compiled WHERE: the parsed tree with its NOTs on the leaves, the table it was parsed
// against, and what the pass-down wrote; where_matches reads tree and table, while
// append_where_condition and where_condition_of_error read sql.
struct where_plan {
    where::expr_ptr tree;
    // Copied from ctx->table at compile, so where_matches finds each column's value in a host row
    // without the open.
    const table_desc* table = nullptr;
    std::string sql;
    bool exact = false;
};

namespace {

// Made on first use: the module has no static initialisers of its own.
struct plan_registry {
    // Guards plans; every function that reads or changes the map takes it.
    std::mutex mutex;
    // The map owns each plan: where_attach deletes the one it replaces, and where_detach deletes
    // the one it removes.
    std::unordered_map<const stmt_ctx*, where_plan*> plans;
};
plan_registry& registry() {
    static plan_registry r;
    return r;
}

// The driver's allocation callback: zeroed memory from the statement's pool, freed with the pool
// rather than one by one; the third argument is not read.
void* allocate(passdown_request* request, int64_t size, uint32_t) {
    return pool_alloc(request->ctx->pool, size, POOL_ZERO);
}

// Writes only when driver tracing is on: the host expression, then the condition that went down or
// "(nothing)"; a non-exact condition notes that the host tests each row again.
void trace_plan(const where_plan& plan, const std::string& text) {
    const host_vector* hv = module_host();
    if (!host_trace_on(hv, TRACE_DRIVER)) return;
    host_call<svc::trace_printf>(hv, "DRAVELLO: WHERE %s", text.c_str());
    if (plan.sql.empty())
        host_call<svc::trace_printf>(hv, "DRAVELLO: WHERE passed down: (nothing); the host tests every row");
    else
        host_call<svc::trace_printf>(hv, "DRAVELLO: WHERE passed down:%s%s", plan.sql.c_str(),
                                     plan.exact ? "" : "; the host tests each row it gets");
}

}  // namespace

// On any failure *out stays null and the plan is deleted. A parse error returns DV_WHERE_INVALID
// with the parser's message as the substitution text.
int32_t where_compile(dbms_vector* vector, stmt_ctx* ctx, const char* text, int32_t length, uint32_t flags,
                      where_plan** out) {
    if (!vector || !ctx || !ctx->table || !text || length < 0 || !out) return HOST_EBADARG;
    *out = nullptr;
    auto* plan = new (std::nothrow) where_plan;
    if (!plan) return X_ENOMEM;
    plan->table = ctx->table;
    // Copies exactly length bytes, so text need not be terminated.
    const std::string expression(text, static_cast<size_t>(length));
    std::string error;
    if (!where::parse(expression, ctx->table, &plan->tree, &error)) {
        delete plan;
        host_call<svc::set_msg_params>(module_host(), 1, error.data(), static_cast<int32_t>(error.size()));
        return DV_WHERE_INVALID;
    }
    // Comes before pass_down, whose expression must have its NOTs on its leaves; where_matches
    // then evaluates this same tree.
    plan->tree = where::push_not_down(std::move(plan->tree));
    // With WHERE_HOST_ONLY the plan keeps an empty sql and exact false, so the host tests every
    // row.
    if (!(flags & WHERE_HOST_ONLY)) {
        sql_buffer sql{};
        // A scratch buffer that eng_expr_put appends to through request.sql; the result's own
        // string keeps the text after the buffer is freed.
        int32_t rc = eng_sqlbuf_init(ctx->pool, &sql, SQLBUF_DEFAULT_SIZE);
        if (rc != 0) {
            delete plan;
            return rc;
        }
        passdown_request request{nullptr, &sql, &allocate, ctx, vector, plan};
        dravello_caller caller{&request, ctx->conn, ctx};
        where::passdown_result r = where::pass_down(&request, &caller, *plan->tree, false);
        eng_sqlbuf_free(&sql);
        plan->sql = std::move(r.sql);
        plan->exact = r.exact;
    }
    trace_plan(*plan, expression);
    *out = plan;
    return 0;
}

const std::string& where_sql(const where_plan* plan) { return plan->sql; }
bool where_exact(const where_plan* plan) { return plan->exact; }

// Tests the whole tree, not only what stayed behind, so a row passes exactly when the host would
// select it, whatever went down.
bool where_matches(const where_plan* plan, const void* row) {
    return where::matches(*plan->tree, plan->table, row, module_host());
}

void where_free(where_plan* plan) { delete plan; }

int32_t append_where_condition(dbms_vector* vector, const stmt_ctx* ctx, sql_buffer* buf, int32_t* condition_start) {
    if (condition_start) *condition_start = -1;
    const where_plan* plan = where_plan_of(ctx);
    // Nothing is appended for a missing plan or an empty condition, and condition_start stays -1.
    if (!plan || plan->sql.empty()) return 0;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    int32_t rc = eng_sqlbuf_append(kw->blank.text, kw->blank.length, buf);
    if (rc == 0) rc = eng_sqlbuf_append(kw->where.text, kw->where.length, buf);
    if (condition_start) *condition_start = buf->length;
    const std::string& condition = plan->sql;
    // eng_expr_put puts a blank before a constant, so a condition may begin with one; it is
    // skipped. condition is known to be non-empty here.
    const size_t from = condition[0] == ' ' ? 1 : 0;
    if (rc == 0) rc = eng_sqlbuf_append(condition.data() + from, static_cast<int32_t>(condition.size() - from), buf);
    return rc;
}

namespace {
// Walks the tree in preorder and keeps duplicates; where_columns sorts and dedupes them, so
// columns 3, 1, 3 give {1, 3}.
void collect(const where::expr& e, std::vector<int32_t>* out) {
    if (e.k == where::kind::column) out->push_back(e.column);
    for (const auto& a : e.args) collect(*a, out);
}
}  // namespace

std::vector<int32_t> where_columns(const where_plan* plan) {
    std::vector<int32_t> out;
    collect(*plan->tree, &out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The plan now belongs to the registry; any plan attached earlier to this ctx is deleted.
void where_attach(stmt_ctx* ctx, where_plan* plan) {
    plan_registry& r = registry();
    std::lock_guard lock(r.mutex);
    where_plan*& slot = r.plans[ctx];
    delete slot;
    slot = plan;
}

// Scans every plan for the ctx whose error member is this block. It returns a copy, so the text
// outlives the lock and the plan.
std::string where_condition_of_error(const dbms_error_block* block) {
    plan_registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [ctx, plan] : r.plans)
        if (&ctx->error == block && plan) return plan->sql;
    return {};
}

// The pointer stays valid until where_detach or a new where_attach for this ctx deletes the plan.
where_plan* where_plan_of(const stmt_ctx* ctx) {
    plan_registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.plans.find(ctx);
    return it == r.plans.end() ? nullptr : it->second;
}

void where_detach(stmt_ctx* ctx) {
    plan_registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.plans.find(ctx);
    if (it == r.plans.end()) return;
    delete it->second;
    r.plans.erase(it);
}

// node->column counts from 1 and maps to columns[column - 1]. Only visible columns count; for any
// other number *entry is left as it was.
void eng_expr_column(const passdown_node* node, passdown_request* request, void*, table_column** entry) {
    if (!node || !request || !request->ctx || !entry) return;
    const table_desc* table = request->ctx->table;
    if (table && node->column >= 1 && node->column <= table->visible_count) *entry = &table->columns[node->column - 1];
}

// Every failure, whether a bad argument or an append, becomes WHR_REFUSED.
int32_t eng_expr_put(passdown_request* request, const char* text, int32_t length, int32_t first) {
    if (!request || !request->sql || !text || length < 0) return WHR_REFUSED;
    // A constant begins with a blank that parts it from what stands before it.
    if (first == 1 && eng_sqlbuf_append(" ", 1, request->sql) != 0) return WHR_REFUSED;
    return eng_sqlbuf_append(text, length, request->sql) == 0 ? 0 : WHR_REFUSED;
}
