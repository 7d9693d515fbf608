// Insert arrays for a driver that runs every parameter array one statement
// per row: the array's rows go as the VALUES groups of one INSERT, each
// group's markers bound to its row of the array, so the data source runs
// one statement for many rows. The last, shorter group of an array goes in
// a statement of its own size, prepared for it.
#include <algorithm>

#include "engine/write/insert_path.h"
#include "engine/write/row_insert.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t FREE_DROP = 1;

// A statement of `groups` VALUES groups on a handle of its own, for the
// array's rows first onwards; executed, then dropped.
int32_t execute_shorter(insert_call& c, stmt_rec* stmt, int32_t first, int32_t groups) {
    stmt_rec shorter{};
    shorter.flags = stmt->flags;
    int32_t rc = write_insert_statement(c, &shorter, groups);
    if (rc != 0) {
        c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&shorter.sql);
        return rc;
    }
    rc = static_cast<int16_t>(odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc,
                                                                 &shorter.hstmt, -1, &c.diag));
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, shorter.hstmt,
                                                              shorter.sql.text, shorter.sql.length, &c.diag));
    if (odbc_ok(rc) && bind_row_groups(c, shorter.hstmt, stmt, first, 0, groups) != 0) rc = -1;
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, shorter.hstmt, &c.diag));
    if (shorter.hstmt) {
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, shorter.hstmt, FREE_DROP,
                                        c.ctx->statement_number, &quiet);
    }
    c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&shorter.sql);
    return rc;
}

}  // namespace

int32_t bind_row_groups(insert_call& c, void* hstmt, const stmt_rec* stmt, int32_t first, int32_t from, int32_t to) {
    const insert_plan* plan = insert_plan_of(stmt);
    if (!plan) return HOST_EBADARG;
    for (int32_t g = from; g < to; ++g) {
        const int32_t row = first + g;
        for (int32_t i = 0; i < plan->count; ++i) {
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
    int32_t rc = 0;
    bool informed = false;
    int32_t done = 0;
    int32_t bound_at = 0;  // the array row the statement's first group is bound to
    while (done < rows) {
        const int32_t n = std::min(groups, rows - done);
        if (n < groups) {
            rc = execute_shorter(c, stmt, done, n);
        } else if (bound_at != done && bind_row_groups(c, stmt->hstmt, stmt, done, 0, groups) != 0) {
            rc = -1;
        } else {
            bound_at = done;
            rc = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
        }
        if (!odbc_ok(rc)) break;
        informed = informed || rc == 1;
        done += n;
    }
    // Rows past the failed statement's first were not written either.
    if (!odbc_ok(rc) && rows - done > 1) c.ctx->failed_rows += rows - done - 1;
    if (bound_at != 0) (void)bind_row_groups(c, stmt->hstmt, stmt, 0, 0, groups);
    return odbc_ok(rc) && informed ? 1 : rc;
}
