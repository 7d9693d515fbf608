// Statement and connection handles through their traced services, on the
// real drivers: the lines of each service, the options of SQLFreeStmt and
// their names, and no hooks around any of them.
#include <gtest/gtest.h>

#include <string>

#include "odbclayer/trc_handles.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

using tt::pointer_line;

// The first three rows of each table are its named values. 1 and 7 fall through to "UNKNOWN!!" for
// SQLFreeStmt options. In ODBC, 1 is SQL_DROP; the statement test below shows that option traced
// as SQLFreeHandle, so this table has no name for it. The completion table names 0 to 3 and sends
// 4 and -1 to the unknown text.
TEST(TracedHandles, FreeOptionAndCompletionNames) {
    struct {
        const char* (*table)(int32_t);
        int32_t value;
        const char* name;
    } rows[] = {
        {free_option_name, 0, "SQL_CLOSE"},           {free_option_name, 2, "SQL_UNBIND"},
        {free_option_name, 3, "SQL_RESET_PARAMS"},    {free_option_name, 1, "UNKNOWN!!"},
        {free_option_name, 7, "UNKNOWN!!"},           {completion_name, 0, "SQL_DRIVER_NOPROMPT"},
        {completion_name, 1, "SQL_DRIVER_COMPLETE"},  {completion_name, 2, "SQL_DRIVER_PROMPT"},
        {completion_name, 3, "SQL_DRIVER_COMPLETE_REQUIRED"}, {completion_name, 4, "UNKNOWN!!"},
        {completion_name, -1, "UNKNOWN!!"},
    };
    // The value is streamed into the failure message so that a mismatch shows which row failed.
    // The shared loop can't tell the rows apart otherwise.
    for (const auto& r : rows) EXPECT_STREQ(r.table(r.value), r.name) << r.value;
}

// The test runs once per configured data source, and SCOPED_TRACE labels each failure with the
// source name. The trace host, connection and diagnostic record are rebuilt on each pass, so no
// lines or records carry over between drivers.
TEST(TracedHandles, StatementsAreAllocatedAndFreedWithEveryOption) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::traced_host host;
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        vt::narrow_diag diag;

        SQLHSTMT stmt = SQL_NULL_HSTMT;
        // The checks after this one read the trace right away. Taking it here also clears it, so
        // the free-statement loop sees only its own lines.
        ASSERT_EQ(trc_sqlallochandle_stmt(c.dbc, &stmt, 17, &diag.rec), SQL_SUCCESS);
        ASSERT_NE(stmt, nullptr);
        // The ENTER and EXIT halves each carry the handle type and both pointers. Only the EXIT
        // half adds the new handle's address in parentheses after &stmt, because the driver
        // manager has filled it in by then.
        EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{
                                             "SQLSRV: ENTER SQLAllocHandle",
                                             "                              3 <SQL_HANDLE_STMT>",
                                             pointer_line(c.dbc),
                                             pointer_line(&stmt),
                                             "SQLSRV: EXIT SQLAllocHandle with return code 0 (SQL_SUCCESS)",
                                             "                              3 <SQL_HANDLE_STMT>",
                                             pointer_line(c.dbc),
                                             pointer_line(&stmt) + " (" + tt::address_text(stmt) + ")",
                                         }));

        // An option outside ODBC's is traced by name and passed on as it is:
        // the driver manager refuses it.
        struct {
            int32_t option;
            int32_t rc;
            const char* line;
        } options[] = {
            {SQL_CLOSE, SQL_SUCCESS, "                              0 <SQL_CLOSE>"},
            {SQL_UNBIND, SQL_SUCCESS, "                              2 <SQL_UNBIND>"},
            {SQL_RESET_PARAMS, SQL_SUCCESS, "                              3 <SQL_RESET_PARAMS>"},
            {7, SQL_ERROR, "                              7 <UNKNOWN!!>"},
        };
        // The statement stays allocated for the whole loop. CLOSE, UNBIND and RESET_PARAMS all act
        // on the same handle and leave it usable for the next row.
        for (const auto& o : options) {
            SCOPED_TRACE(o.option);
            EXPECT_EQ(trc_sqlfreestmt(host.conn(), stmt, o.option, 17, &diag.rec), o.rc);
            // Only two return codes occur in the rows, so the exit text is chosen from the row's
            // rc. 0 maps to the success text, and anything else maps to the error text.
            const std::string exit = std::string("SQLSRV: EXIT SQLFreeStmt with return code ") +
                                     (o.rc == 0 ? "0 (SQL_SUCCESS)" : "-1 (SQL_ERROR)");
            EXPECT_EQ(standin::trace_take(),
                      (std::vector<std::string>{"SQLSRV: ENTER SQLFreeStmt", pointer_line(stmt), o.line, exit,
                                                pointer_line(stmt), o.line}));
        }
        // The option-7 row is the last in the table. The record therefore still holds its refusal
        // (HY092) after the loop; moving that row would change what this check sees.
        EXPECT_EQ(vt::sqlstate_of(diag.rec), "HY092");

        // SQL_DROP frees the handle, traced as SQLFreeHandle.
        EXPECT_EQ(trc_sqlfreestmt(host.conn(), stmt, SQL_DROP, 17, &diag.rec), SQL_SUCCESS);
        // The drop is traced under the handle-freeing call, with the handle type and the statement
        // pointer on both halves. There is no option line here, unlike the SQLFreeStmt rows above.
        EXPECT_EQ(standin::trace_take(),
                  (std::vector<std::string>{"SQLSRV: ENTER SQLFreeHandle", "                              3 <SQL_HANDLE_STMT>",
                                            pointer_line(stmt),
                                            "SQLSRV: EXIT SQLFreeHandle with return code 0 (SQL_SUCCESS)",
                                            "                              3 <SQL_HANDLE_STMT>", pointer_line(stmt)}));
        // None of these traced services calls a host hook, on any driver.
        EXPECT_TRUE(standin::hook_calls_take().empty());
    }
}

// This test needs no data source. A connection handle can be allocated on a bare environment.
TEST(TracedHandles, ConnectionHandlesAreAllocatedOnTheEnvironment) {
    tt::traced_host host;
    vt::environment env;
    vt::narrow_diag diag;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // The traced allocation takes no extra numeric argument, unlike the statement allocation
    // above.
    ASSERT_EQ(trc_sqlallochandle_dbc(env.env, &dbc, &diag.rec), SQL_SUCCESS);
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{
                                         "SQLSRV: ENTER SQLAllocHandle",
                                         "                              2 <SQL_HANDLE_DBC>",
                                         pointer_line(env.env),
                                         pointer_line(&dbc),
                                         "SQLSRV: EXIT SQLAllocHandle with return code 0 (SQL_SUCCESS)",
                                         "                              2 <SQL_HANDLE_DBC>",
                                         pointer_line(env.env),
                                         pointer_line(&dbc) + " (" + tt::address_text(dbc) + ")",
                                     }));
    // The environment cannot go while the connection handle is there.
    EXPECT_EQ(trc_sqlfreehandle_env(env.env, &diag.rec), SQL_ERROR);
    // Freeing the environment fails with a sequence error while a connection is still allocated on
    // it. The diagnostic record receives that state.
    EXPECT_EQ(vt::sqlstate_of(diag.rec), "HY010");
    // The connection is freed with plain ODBC, outside the trace. After that, the environment can
    // be released and no further lines are expected.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    EXPECT_TRUE(env.release_if_no_connection_left());
    EXPECT_TRUE(standin::hook_calls_take().empty());
}

}  // namespace
