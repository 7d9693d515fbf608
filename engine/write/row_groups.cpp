// Insert arrays for a driver that runs every parameter array one statement
// per row: the array's rows go as the VALUES groups of one INSERT, each
// group's markers bound to its row of the array, so the data source runs
// one statement for many rows. An array of more rows than a statement
// takes goes as several, each prepared and bound to its part of the array
// once; only a flush's last, shorter part is prepared as it goes.
#include <algorithm>

#include "engine/write/insert_path.h"
#include "engine/write/row_insert.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t FREE_DROP = 1;

host_pool* engine_pool(const insert_call& c) { return static_cast<host_pool*>(c.conn->vector->slot(SLOT_ENG_POOL)); }

void drop_statement(insert_call& c, void*& hstmt) {
    if (!hstmt) return;
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_DROP, c.ctx->statement_number, &quiet);
    hstmt = nullptr;
}

// A statement of `groups` VALUES groups on a handle of its own, bound to
// the array's rows first onwards: the ODBC return code (the handle, when
// one was made, in *hstmt either way).
int32_t prepare_groups(insert_call& c, const stmt_rec* stmt, int32_t first, int32_t groups, void** hstmt) {
    stmt_rec shorter{};
    shorter.flags = stmt->flags;
    int32_t rc = write_insert_statement(c, &shorter, groups);
    if (rc == 0) {
        rc = static_cast<int16_t>(
            odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, hstmt, -1, &c.diag));
        if (odbc_ok(rc))
            rc = static_cast<int16_t>(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, *hstmt,
                                                                  shorter.sql.text, shorter.sql.length, &c.diag));
        if (odbc_ok(rc) && bind_row_groups(c, *hstmt, stmt, first, 0, groups) != 0) rc = -1;
    } else {
        rc = -1;
    }
    c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&shorter.sql);
    return rc;
}

// The flush's last part, shorter than the statement of its rows: executed
// on a statement of its own size, then dropped.
int32_t execute_shorter(insert_call& c, stmt_rec* stmt, int32_t first, int32_t groups) {
    void* hstmt = nullptr;
    int32_t rc = prepare_groups(c, stmt, first, groups, &hstmt);
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, hstmt, &c.diag));
    drop_statement(c, hstmt);
    return rc;
}

// The rows of the array's statement `k`: each takes the statement's groups,
// the last what is left of the array.
int32_t part_rows(const stmt_rec* stmt, int32_t k) {
    const int32_t groups = static_cast<int32_t>(stmt->array_rows);
    return std::min(groups, stmt->columns->array_rows - k * groups);
}

}  // namespace

int32_t prepare_row_groups(insert_call& c, stmt_rec* stmt) {
    auto* plan = const_cast<insert_plan*>(insert_plan_of(stmt));
    const int32_t groups = static_cast<int32_t>(stmt->array_rows);
    const int32_t rows = stmt->columns->array_rows;
    if (!plan || groups < 1 || rows <= groups) return 0;
    const int32_t count = (rows + groups - 1) / groups - 1;
    plan->group_statements =
        static_cast<void**>(pool_alloc(engine_pool(c), static_cast<int64_t>(sizeof(void*)) * count, POOL_ZERO));
    if (!plan->group_statements) return X_ENOMEM;
    plan->group_statement_count = count;
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t rc = prepare_groups(c, stmt, k * groups, part_rows(stmt, k), &plan->group_statements[k - 1]);
        if (odbc_ok(rc)) continue;
        const int32_t reported = c.report();
        if (reported != 0) return reported;
        c.message_as_param();
        return DBU_PREPARE_FAILED;
    }
    return 0;
}

void free_row_groups(insert_call& c, insert_plan* plan) {
    if (!plan || !plan->group_statements) return;
    for (int32_t k = 0; k < plan->group_statement_count; ++k) drop_statement(c, plan->group_statements[k]);
    pool_free(engine_pool(c), plan->group_statements, static_cast<int64_t>(sizeof(void*)) * plan->group_statement_count);
    plan->group_statements = nullptr;
    plan->group_statement_count = 0;
}

int32_t bind_row_groups(insert_call& c, void* hstmt, const stmt_rec* stmt, int32_t first, int32_t from, int32_t to) {
    const insert_plan* plan = insert_plan_of(stmt);
    if (!plan) return HOST_EBADARG;
    // The last marker first: a driver that grows its parameter list to the
    // highest number bound (the SQLite driver, psqlODBC) then makes it once,
    // where binding upwards grows it once per marker, thousands of copies.
    for (int32_t g = to - 1; g >= from; --g) {
        const int32_t row = first + g;
        for (int32_t i = plan->count - 1; i >= 0; --i) {
            const insert_plan_column& p = plan->columns[i];
            const int32_t rc = static_cast<int16_t>(odbc_call<ov_bindparameter_fn>(
                c.hv, OV_SQLBINDPARAMETER, hstmt, g * plan->count + p.number, 1, p.bind.c_type, p.bind.sql_type,
                p.bind.size, p.bind.digits, slot_of(stmt, *p.desc, row), static_cast<int64_t>(0),
                indicator_of(stmt, *p.desc, p.number, row), &c.diag));
            if (odbc_ok(rc)) continue;
            const int32_t reported = c.report();
            if (reported != 0) return reported;
            c.message_as_param();
            return DBU_PARAM_BIND_FAILED;
        }
    }
    return 0;
}

int32_t execute_row_groups(insert_call& c, stmt_rec* stmt, int32_t rows) {
    const int32_t groups = static_cast<int32_t>(stmt->array_rows);
    const insert_plan* plan = insert_plan_of(stmt);
    int32_t rc = 0;
    bool informed = false;
    int32_t done = 0;
    while (done < rows) {
        // Each statement is bound to its part of the array: the part runs
        // as it is, or (a flush's last) shorter in a statement of its size.
        const int32_t k = done / groups;
        const int32_t n = std::min(part_rows(stmt, k), rows - done);
        void* hstmt = k == 0 ? stmt->hstmt
                      : plan && k <= plan->group_statement_count ? plan->group_statements[k - 1]
                                                                  : nullptr;
        if (n < part_rows(stmt, k) || !hstmt) rc = execute_shorter(c, stmt, done, n);
        else rc = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, hstmt, &c.diag));
        if (!odbc_ok(rc)) break;
        informed = informed || rc == 1;
        done += n;
    }
    // Rows past the failed statement's first were not written either.
    if (!odbc_ok(rc) && rows - done > 1) c.ctx->failed_rows += rows - done - 1;
    return odbc_ok(rc) && informed ? 1 : rc;
}
