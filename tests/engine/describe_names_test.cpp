// The names of described columns read back: by number as a counted text
// (ducolname) and written into SQL text with sort decorations (duclnam).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/describe_fixture.h"

namespace {

using describe_test::column;

class DescribeNames : public describe_test::describe_host {
protected:
    void SetUp() override {
        describe_host::SetUp();
        ASSERT_NO_FATAL_FAILURE(open_with("", "", {column("c", 4, 10, 4), column("a\"b", 12, 5, 5), column("rid", 12, 20, 20)}));
        table.visible_count = 2;  // rid is a hidden trailing column
        ASSERT_EQ(describe_table(), 0);
        ASSERT_EQ(host_call<svc::pool_create>(standin::host(), &sql_pool, 0, 0, 0, nullptr), 0);
    }
    void TearDown() override {
        host_call<svc::pool_destroy>(standin::host(), sql_pool);
        describe_host::TearDown();
    }
    // duclnam's text, or "rc=<status>".
    std::string clnam(int32_t number, uint32_t flags) {
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(sql_pool, &sql, 64);
        const int32_t rc = duclnam(ctx, number, &sql, flags);
        std::string out = rc == 0 ? std::string(sql.text, static_cast<size_t>(sql.length)) : "rc=" + std::to_string(rc);
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
        return out;
    }
    host_pool* sql_pool = nullptr;
};

// Only the numbers of the visible columns name a column; every other one is
// refused with the number as its substitution value.
TEST_F(DescribeNames, ColumnNumbersOutsideTheVisibleColumnsAreRefused) {
    counted_text name{};
    ASSERT_EQ(ducolname(&table, 2, &name), 0);
    EXPECT_EQ(std::string(name.text, static_cast<size_t>(name.length)), "a\"b");
    EXPECT_EQ(name.capacity, rec(1).name.capacity);
    for (const int32_t number : {0, -1, 3, 4, 1000000}) {
        SCOPED_TRACE(number);
        counted_text untouched{};
        EXPECT_EQ(ducolname(&table, number, &untouched), DBU_BADCOLNUM);
        EXPECT_EQ(untouched.text, nullptr);
        EXPECT_EQ(clnam(number, 0), "rc=" + std::to_string(DBU_BADCOLNUM));
        const auto params = standin::message_params();
        ASSERT_EQ(params.size(), 1u);
        // The host shows a 4-byte value as the integer (all of -1's bytes look like text to it).
        if (number >= 0) {
            EXPECT_EQ(params[0], std::to_string(number));
        }
    }
}

// The name goes through the identifier writer, which alone doubles a quote
// inside it: once, not twice.
TEST_F(DescribeNames, AQuoteInANameIsDoubledOnce) {
    EXPECT_EQ(clnam(2, 0), "\"a\"\"b\"");
    EXPECT_EQ(clnam(1, 0), "c");
}

TEST_F(DescribeNames, SortItemsCarryTheNullOrderOfTheSortMethod) {
    struct sort_case {
        uint32_t dbms_type;
        bool sort_method_zor;
        uint32_t flags;
        const char* text;
    };
    const sort_case cases[] = {
        {DBMS_DB2, true, CLNAM_ASCENDING, "CASE WHEN c IS NULL THEN 0 ELSE 1 END, c"},
        {DBMS_DB2, true, CLNAM_DESCENDING, "CASE WHEN c IS NULL THEN 1 ELSE 0 END, c DESC"},
        {DBMS_ORACLE, true, CLNAM_ASCENDING, "c NULLS FIRST "},
        {DBMS_ORACLE, true, CLNAM_DESCENDING, "c DESC NULLS LAST "},
        {DBMS_DB2, false, CLNAM_ASCENDING, "c"},
        {DBMS_ORACLE, false, CLNAM_DESCENDING, "c DESC"},
        {DBMS_POSTGRESQL, true, CLNAM_ASCENDING, "c"},
        {DBMS_POSTGRESQL, true, CLNAM_DESCENDING, "c DESC"},
        {DBMS_DB2, true, 0, "c"},
    };
    for (const sort_case& s : cases) {
        SCOPED_TRACE(s.text);
        info->dbms_type = s.dbms_type;
        state.flags = s.sort_method_zor ? STATE_SORT_METHOD_ZOR : 0;
        // The blank and DESC are DRAVELLO's keyword pieces, as its texts have them.
        std::string want = s.text;
        const size_t at = want.find(" DESC");
        const eng_keyword_pieces* kw = eng_keywords(vector_.get());
        if (at != std::string::npos)
            want.replace(at, 5, std::string(kw->blank.text, static_cast<size_t>(kw->blank.length)) +
                                    std::string(kw->desc.text, static_cast<size_t>(kw->desc.length)));
        EXPECT_EQ(clnam(1, s.flags), want);
    }
}

// With flag 0x1 the number is checked against the requested columns as
// well, and the name is that of the open's own description.
TEST_F(DescribeNames, TheSecondDescriptionBoundsTheNumberWhenAsked) {
    table_desc requested{};
    requested.visible_count = 1;
    requested.columns = &col(1);
    ctx->requested_table = &requested;
    EXPECT_EQ(clnam(1, CLNAM_CHECK_SECOND), "c");
    EXPECT_EQ(clnam(2, CLNAM_CHECK_SECOND), "rc=" + std::to_string(DBU_BADCOLNUM));
    EXPECT_EQ(clnam(2, 0), "\"a\"\"b\"");
}

}  // namespace
