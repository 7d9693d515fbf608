// Format checks: one table of format texts through format_check (name,
// width, decimals, effective values, result and the host's message), the
// date/time catalog and the currency test through the host's FMTINFO.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/format_checks.h"
#include "host/status_codes.h"
#include "text_test_support.h"

namespace {

using FormatChecks = text_test::TextHost;

// Each row sends one format text to format_check with kind 70 or 73. The two DATE99. rows differ
// only in kind, and their expected messages show 70 worded as a format and 73 as an informat.
TEST_F(FormatChecks, FormatTextsAgainstTheFormatLimits) {
    struct row {
        const char* spec;
        int32_t kind;
        int32_t rc;
        const char* name;
        // width and decimals are what the text spelled, -1 where it gave none. eff_width and
        // eff_decimals are what format_check settles on: "date." reads width -1 but takes 7, and a
        // missing decimal count becomes 0, except for names that were not found, which keep -1.
        int16_t width, decimals, eff_width, eff_decimals;
        const char* message;  // what the host issued, "" for nothing
    };
    const row rows[] = {
        {"DATE9.", 70, 0, "DATE", 9, -1, 9, 0, ""},
        {"date.", 70, 0, "DATE", -1, -1, 7, 0, ""},
        {"DOLLAR12.2", 70, 0, "DOLLAR", 12, 2, 12, 2, ""},
        {"E8601DT19.3", 70, 0, "E8601DT", 19, 3, 19, 3, ""},
        {"$CHAR20.", 70, 0, "$CHAR", 20, -1, 20, 0, ""},
        {"$.", 70, 0, "$F", -1, -1, 1, 0, ""},          // a lone '$' without width is $F
        {"8.", 70, 0, "F", 8, -1, 8, 0, ""},            // no name: F
        {"DATE7.", 70, 0, "DATE", 7, -1, 7, 0, ""},     // the default width
        {"NUMX5.5", 70, 0, "NUMX", 5, 5, 5, 5, ""},     // this format allows decimals >= width
        {"DATE99.", 70, FORMAT_REJECTED, "DATE", 99, -1, 99, 0,
         "ERROR: The width specified for the format DATE is not valid."},
        {"DATE99.", 73, FORMAT_REJECTED, "DATE", 99, -1, 99, 0,
         "ERROR: The width specified for the informat DATE is not valid."},
        {"DATE9.2", 70, FORMAT_REJECTED, "DATE", 9, 2, 9, 2,
         "ERROR: The number of decimals specified for the format DATE is not valid."},
        {"F5.5", 70, FORMAT_REJECTED, "F", 5, 5, 5, 5,
         "ERROR: The number of decimals for the format F(w.d) must be less than the width."},
        {"COMMA6.6", 70, FORMAT_REJECTED, "COMMA", 6, 6, 6, 6,
         "ERROR: The number of decimals for the format COMMA must be less than the width."},
        {"NOSUCH8.", 70, FORMAT_REJECTED, "NOSUCH", 8, -1, 8, -1, "ERROR: The format or informat was not found."},
        {"PERCENT6.", 73, FORMAT_REJECTED, "PERCENT", 6, -1, 6, -1, "ERROR: The format or informat was not found."},
        {"DATE9", 70, FORMAT_REJECTED, "F", -1, -1, -1, -1, "ERROR: The format DATE9 cannot be parsed."},
        {"9DATE.", 70, FORMAT_REJECTED, "F", -1, -1, -1, -1, "ERROR: The format 9DATE. cannot be parsed."},
    };
    // The rows run in one loop against the same host, so each row must take away its own messages
    // before the next row begins.
    for (const row& r : rows) {
        // DATE99. appears twice, so the trace names the kind as well as the text to tell the
        // failing row apart.
        SCOPED_TRACE(std::string(r.spec) + " kind " + std::to_string(r.kind));
        // The length comes from strlen, so the terminator is not passed and format_check must work
        // from the count alone.
        host_format_text spec{r.spec, static_cast<int32_t>(std::strlen(r.spec)), 0};
        char name[32];
        // The outputs start at 0, so every -1 or value a row expects, including on unparseable
        // texts, must have been written by format_check itself.
        int16_t w = 0, d = 0, ew = 0, ed = 0;
        // The result is 0 for accepted texts and FORMAT_REJECTED for the rest, whether the
        // rejection comes from the width, the decimals, an unknown name or a failed parse.
        EXPECT_EQ(format_check(&spec, name, hv->task, &w, &d, r.kind, &ew, &ed), r.rc);
        std::string expected_name(r.name);
        // The expected name is padded with blanks to 32 bytes, so "DATE" is compared as DATE
        // followed by 28 blanks; comparing all 32 bytes also checks the tail of the buffer.
        expected_name.resize(32, ' ');
        EXPECT_EQ(std::string(name, 32), expected_name);  // blanks come back after F(w.d)
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(d, r.decimals);
        EXPECT_EQ(ew, r.eff_width);
        EXPECT_EQ(ed, r.eff_decimals);
        // Taking the messages empties the host's list, so the next row starts with nothing issued.
        const auto issued = standin::issued_messages_take();
        if (*r.message) {
            // ASSERT ends the test when the count is wrong, so issued[0] is only read when exactly
            // one message exists.
            ASSERT_EQ(issued.size(), 1u);
            EXPECT_EQ(issued[0], r.message);
        } else {
            EXPECT_TRUE(issued.empty());
        }
    }
}

// The rows show a case-insensitive match that accepts trailing blanks ("DATE    ") but rejects
// prefixes ("PDJU", "DAT"), extensions ("DATEX"), empty or all-blank names and an over-long name.
TEST_F(FormatChecks, DateTimeCatalog) {
    struct row { const char* name; int32_t want; };
    const row rows[] = {
        {"pdjulg", 1}, {"PDJULI", 1}, {"date", 1}, {"Datetime", 1}, {"E8601DT", 1}, {"TOD", 1},
        {"ENGDFDT", 1}, {"frsdfwkx", 1}, {"$N8601B", 1}, {"$anydtif", 1}, {"YYWEEKW", 1}, {"DATE    ", 1},
        {"DOLLAR", 0}, {"$CHAR", 0}, {"PDJU", 0}, {"DATEX", 0}, {"DAT", 0}, {"", 0}, {"        ", 0},
        {"ENGDFDX", 0}, {"A_NAME_LONGER_THAN_ANY_FORMAT_NAME_CAN_BE", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        text_test::exact_bytes name(r.name);
        // The length passed is name.length, so "DATE    " is measured with its four blanks and the
        // blanks themselves must be skipped.
        EXPECT_EQ(format_is_datetime(name.get(), name.length), r.want);
    }
    // A null name with a non-zero length answers 0 instead of being read.
    EXPECT_EQ(format_is_datetime(nullptr, 4), 0);
}

// "dollar" and "DOLLAR" both answer 1, so the lookup ignores case; an unknown name answers 0, the
// same as a known non-currency name.
TEST_F(FormatChecks, CurrencyFromTheHostsFormatInformation) {
    struct row { const char* name; int32_t want; };
    const row rows[] = {{"DOLLAR", 1}, {"dollar", 1}, {"EURO", 1}, {"NLMNY", 1}, {"DATE", 0}, {"F", 0},
                        {"NOSUCH", 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(format_is_currency(r.name, static_cast<int32_t>(std::strlen(r.name))), r.want);
    }
    // An empty name is answered without the host.
    hv->in_use[39] = 0;
    // Both counters are cleared before the call, so any use the call makes of them would show in
    // the sum below.
    hv->in_use[47] = 0;
    EXPECT_EQ(format_is_currency("DOLLAR", 0), 0);
    EXPECT_EQ(hv->in_use[39] + hv->in_use[47], 0);
    // A failed call still gives its function handle back.
    standin::fault_set("call_routine", HOST_EBADARG);
    // When call_routine fails with HOST_EBADARG, the answer is 0 rather than the error code.
    EXPECT_EQ(format_is_currency("DOLLAR", 6), 0);
    EXPECT_EQ(standin::routine_handles_outstanding(), 0);
}

}  // namespace
