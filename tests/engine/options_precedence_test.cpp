// Which level's entry counts for an option that exists at both levels: a
// given data-set value, then a given LIBNAME value, then whatever is present
// on the data set, then on the library.
#include "engine/core/option_lookup.h"
#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

enum class mark { absent, present, given, given_refused };

void set_mark(optentry& e, mark m) {
    e.present = m == mark::present || m == mark::given;
    e.given = m == mark::given || m == mark::given_refused;
}

struct pick_case {
    mark dataset;
    mark libname;
    const char* picked;  // "ds", "lib" or "none"
};

TEST(OptionPrecedence, DatasetGivenThenLibnameGivenThenDatasetPresentThenLibnamePresent) {
    const pick_case cases[] = {
        {mark::absent, mark::absent, "none"},
        {mark::absent, mark::present, "lib"},
        {mark::absent, mark::given, "lib"},
        {mark::present, mark::absent, "ds"},
        {mark::present, mark::present, "ds"},
        {mark::present, mark::given, "lib"},  // a data-set default does not beat the user's library value
        {mark::given, mark::absent, "ds"},
        {mark::given, mark::present, "ds"},
        {mark::given, mark::given, "ds"},
        {mark::given_refused, mark::present, "ds"},  // the given mark decides
        {mark::absent, mark::given_refused, "lib"},
    };
    for (const pick_case& c : cases) {
        optentry ds_table[3] = {};
        optentry lib_table[5] = {};
        optpair ds{ds_table, nullptr, nullptr, 0, {}, 3};
        optpair lib{lib_table, nullptr, nullptr, 0, {}, 5};
        set_mark(ds_table[2], c.dataset);
        set_mark(lib_table[4], c.libname);
        const optentry* got = option_pick(&ds, 2, &lib, 4);
        const char* name = got == &ds_table[2] ? "ds" : got == &lib_table[4] ? "lib" : got ? "other" : "none";
        EXPECT_STREQ(name, c.picked) << static_cast<int>(c.dataset) << "/" << static_cast<int>(c.libname);
    }
}

TEST(OptionPrecedence, OneLevelOnlyAndAbsentTablesAreAskedSafely) {
    optentry ds_table[3] = {};
    optentry lib_table[5] = {};
    optpair ds{ds_table, nullptr, nullptr, 0, {}, 3};
    optpair lib{lib_table, nullptr, nullptr, 0, {}, 5};
    optpair no_table{};
    ds_table[1].present = 1;
    lib_table[1].given = 1;
    EXPECT_EQ(option_pick(&ds, 1, &lib, NO_ENTRY), &ds_table[1]);
    EXPECT_EQ(option_pick(&ds, NO_ENTRY, &lib, 1), &lib_table[1]);
    EXPECT_EQ(option_pick(nullptr, 1, &lib, 1), &lib_table[1]);
    EXPECT_EQ(option_pick(&no_table, 1, nullptr, 1), nullptr);
    EXPECT_EQ(option_pick(&ds, 3, &lib, 5), nullptr);  // past the tables' ends
}

using OptionPrecedenceParsed = options_host;

TEST_F(OptionPrecedenceParsed, ParsedLevelsAreWeighedByTheRule) {
    conn_block* conn = nullptr;
    ASSERT_EQ(library("BL_ACCOUNTNAME=libacct BULKLOAD=YES BL_TIMEOUT=90", 0, &conn), 0);
    stmt_ctx* on_lib = nullptr;
    ASSERT_EQ(dataset("", conn, &on_lib), 0);
    stmt_ctx* both = nullptr;
    ASSERT_EQ(dataset("BL_ACCOUNTNAME=dsacct BL_TIMEOUT=5", conn, &both), 0);

    const char* text = nullptr;
    int32_t length = 0;
    const optentry* e = option_pick(&on_lib->dataset_opts, DS_BL_ACCOUNTNAME, &conn->libname_opts, LIB_BL_ACCOUNTNAME);
    ASSERT_TRUE(option_text(e, &text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "libacct");
    e = option_pick(&both->dataset_opts, DS_BL_ACCOUNTNAME, &conn->libname_opts, LIB_BL_ACCOUNTNAME);
    ASSERT_TRUE(option_text(e, &text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "dsacct");

    // BULKLOAD's data-set default "NO" is present but not given.
    EXPECT_TRUE(option_is_word(option_pick(&on_lib->dataset_opts, DS_BULKLOAD, &conn->libname_opts, LIB_BULKLOAD),
                               "yes"));
    int32_t timeout = 0;
    ASSERT_TRUE(option_integer(option_pick(&on_lib->dataset_opts, DS_BL_TIMEOUT, &conn->libname_opts, LIB_BL_TIMEOUT),
                               &timeout));
    EXPECT_EQ(timeout, 90);
    ASSERT_TRUE(option_integer(option_pick(&both->dataset_opts, DS_BL_TIMEOUT, &conn->libname_opts, LIB_BL_TIMEOUT),
                               &timeout));
    EXPECT_EQ(timeout, 5);

    // Defaults only: the library's present default stands, an unset
    // option has no value.
    conn_block* plain = nullptr;
    ASSERT_EQ(library("", 0, &plain), 0);
    ASSERT_TRUE(option_integer(option_pick(&on_lib->dataset_opts, DS_BL_TIMEOUT, &plain->libname_opts, LIB_BL_TIMEOUT),
                               &timeout));
    EXPECT_EQ(timeout, 60);
    EXPECT_EQ(option_pick(&on_lib->dataset_opts, DS_BL_FOLDER, &plain->libname_opts, LIB_BL_FOLDER), nullptr);
    EXPECT_FALSE(option_text(nullptr, &text, &length));
}

}  // namespace
