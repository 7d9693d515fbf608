// A user's own BL_OPTIONS held against the data files the staged load
// writes: each field or row terminator it names, in any form COPY INTO
// reads, either is the files' own or is refused naming both and what to
// give; a SECRET or a quoted text that only looks like one is no terminator.
#include <gtest/gtest.h>

#include <string>

#include "engine/bulk/azure_terminators.h"

namespace {

TEST(AzureTerminators, ATerminatorOtherThanTheDataFilesIsNamedWithWhatToGive) {
    const struct {
        const char* with_list;
        uint8_t delimiter;
        const char* delimiter_text;
        const char* named;  // empty: no clash
        const char* written;
        const char* advice;
    } cases[] = {
        {"file_type='CSV', fieldterminator='0x07', rowterminator='0x0A'", 0x07, "", "", "", ""},
        {"FILE_TYPE = 'CSV', FieldTerminator = '0x7c', ROWTERMINATOR='0x0a'", '|', "|", "", "", ""},
        {"file_type='CSV', fieldterminator='\\174'", '|', "\\174", "", "", ""},
        {"file_type='CSV', fieldterminator='|'", '|', "\\174", "", "", ""},
        {"file_type='CSV', fieldterminator=0x07", 0x07, "", "", "", ""},
        {"file_type='CSV'", 0x07, "", "", "", ""},  // a list that names none is the user's own
        {"file_type='CSV', fieldterminator=';', rowterminator='0x0A'", 0x07, "", "fieldterminator=';'",
         "the field delimiter '\\007' (BL_DELIMITER is not given)", "fieldterminator='0x07' in BL_OPTIONS, or BL_DELIMITER=';'"},
        {"file_type='CSV', fieldterminator='0x07'", '|', "|", "fieldterminator='0x07'",
         "the field delimiter '|' of BL_DELIMITER='|'", "fieldterminator='0x7C' in BL_OPTIONS, or leave BL_DELIMITER out"},
        // A terminator the loader cannot write its files with is not offered as BL_DELIMITER.
        {"fieldterminator='||'", '|', "|", "fieldterminator='||'", "the field delimiter '|' of BL_DELIMITER='|'",
         "fieldterminator='0x7C' in BL_OPTIONS"},
        {"fieldterminator = '-'", ';', ";", "fieldterminator = '-'", "the field delimiter ';' of BL_DELIMITER=';'",
         "fieldterminator='0x3B' in BL_OPTIONS"},
        {"file_type='CSV', fieldterminator='0x07', rowterminator='0x0D0A'", 0x07, "", "rowterminator='0x0D0A'",
         "line ends '\\012' (always)", "rowterminator='0x0A'"},
        {"rowterminator='\\n'", 0x07, "", "rowterminator='\\n'", "line ends '\\012' (always)", "rowterminator='0x0A'"},
        // Inside a credential or a literal a terminator's text is no terminator of the list.
        {"fieldterminator='0x07', CREDENTIAL=(IDENTITY='x', SECRET='fieldterminator='';'''), x='rowterminator=''y'''",
         0x07, "", "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.with_list);
        const auto clash = azsyn_terminator_clash(k.with_list, k.delimiter, k.delimiter_text);
        if (!*k.named) {
            EXPECT_FALSE(clash) << clash->named;
            continue;
        }
        ASSERT_TRUE(clash);
        EXPECT_EQ(clash->named, k.named);
        EXPECT_EQ(clash->written, k.written);
        EXPECT_EQ(clash->advice, k.advice);
    }
}

}  // namespace
