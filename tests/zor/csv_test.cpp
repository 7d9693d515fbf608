// CSV both ways: what the reader makes of each form a file can hold, the
// files it refuses (each with its line), and that what the writer writes
// reads back to the same fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zor/csv.h"

namespace {

using fields = std::vector<std::string>;

TEST(CsvReader, FormsOfFields) {
    struct row {
        const char* name;
        std::string text;
        std::vector<fields> records;  // the header first
        std::vector<size_t> lines;    // where each data record begins
    } rows[] = {
        {"plain, LF", "a,b\n1,2\n3,4\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, {2, 3}},
        {"CRLF and no final line end", "a,b\r\n1,2\r\n3,4", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, {2, 3}},
        {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, {2}},
        {"quoted comma and doubled quote", "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n", {{"a", "b"}, {"x,y", "say \"hi\""}}, {2}},
        {"line ends inside quotes are kept and counted", "a,b\n\"one\r\ntwo\",\"3\n4\"\n5,6\n",
         {{"a", "b"}, {"one\r\ntwo", "3\n4"}, {"5", "6"}}, {2, 5}},
        {"empty, quoted empty and blank fields", "a,b,c\n,\"\", x \n", {{"a", "b", "c"}, {"", "", " x "}}, {2}},
        {"one column: an empty line is an empty field", "a\n1\n\n2\n", {{"a"}, {"1"}, {""}, {"2"}}, {2, 3, 4}},
        {"byte-order mark and UTF-8 text", "\xEF\xBB\xBFn\xC3\xA4me\nK\xC3\xB6ln\n", {{"n\xC3\xA4me"}, {"K\xC3\xB6ln"}}, {2}},
        {"header only", "a,b\n", {{"a", "b"}}, {}},
        {"tabs beside commas and in values", "a\tb,c\n1\t2,3\n", {{"a\tb", "c"}, {"1\t2", "3"}}, {2}},
        {"a first name in brackets, quoted", "\"[id]\",{x}\n1,2\n", {{"[id]", "{x}"}, {"1", "2"}}, {2}},
        // One column whose name holds blanks: quoted, or records of other words.
        {"one column, its name with blanks quoted", "\"full name\"\nJohn Smith\n", {{"full name"}, {"John Smith"}}, {2}},
        {"one column of blanks the records do not share", "full name\nCher\nJohn Smith\n",
         {{"full name"}, {"Cher"}, {"John Smith"}}, {2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        csv_table t;
        std::string error;
        // ASSERT_ returns from the whole test, so a row with a parse failure, a wrong header or a
        // wrong count stops the later rows; the field and line checks use EXPECT_ and report every
        // mismatch.
        ASSERT_TRUE(csv_parse(r.text, &t, &error)) << error;
        ASSERT_EQ(t.header, r.records[0]);
        // size() counts data records only, so the header-only row expects 0 and its empty lines
        // list is never read.
        ASSERT_EQ(t.size(), r.records.size() - 1);
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t.fields(i), r.records[i + 1]);
            EXPECT_EQ(t.line(i), r.lines[i]);
        }
    }
}

TEST(CsvReader, RefusedFilesNameTheirLine) {
    struct row {
        // A std::string, so the rows built with an explicit length keep the bytes after an
        // embedded NUL.
        std::string text;
        std::string error;
    } rows[] = {
        {"", "the file is empty: the first line must name the columns"},
        {"a,b\n1,2\n3\n", "line 3: 1 field, but the header names 2 columns"},
        {"a,b\n1,2,3\n", "line 2: 3 fields, but the header names 2 columns"},
        {"a,b\n1,2\n\n", "line 3: 1 field, but the header names 2 columns"},
        {"a,b\n\"multi\nline\",2\n3,4,5\n", "line 4: 3 fields, but the header names 2 columns"},
        {"a,b\n1,x\"y\n", "line 2: a quote inside a field that does not begin with one"},
        {"a,b\n\"x\"y,2\n", "line 2: text after the closing quote of a field"},
        {"a,b\n1,2\n\"open,3\n4,5\n", "line 3: a quoted field that is never closed"},
        {"a,,c\n", "line 1: column 2 of the header has no name"},
        {"id,Name,name\n", "line 1: the column name 'name' appears twice in the header"},
        {"id\trate\n1\t2.5\n", "line 1: the header holds tabs and no comma: the file looks tab-separated"},
        {"[{\"id\": 1}]\n", "the file begins with '[': it looks like JSON"},
        {"\xEF\xBB\xBF\n  {\"id\": 1}\n{\"id\": 2}\n", "the file begins with '{': it looks like JSON"},
        {"[1,2,3]\n", "the file begins with '[': it looks like JSON"},
        // A name is taken whole: a NUL in it is refused, never cut there.
        {std::string("id,w\0zz\n1,2\n", 12), "line 1: the name of column 2 of the header, 'w\\x00zz', holds a NUL byte"},
        {"individual;mode;choice\n1;car;2,5\n", "line 1: the header holds semicolons and no comma: the file looks semicolon-separated"},
        {"individual mode  choice\n1 car 2\n2 bus  1\n", "line 1: the header holds blanks and no comma: the file looks separated by blanks"},
        {"\xFF\xFEi\0d\0\n\0", "the file is UTF-16 (it begins with a UTF-16 byte-order mark)"},
        {std::string("i\0d\0,\0s\0", 8), "the file is UTF-16 (a NUL byte after each of its first characters)"},
        {std::string("\0i\0d\0,\0s", 8), "the file is UTF-16 (a NUL byte before each of its first characters)"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFid,s\n1,x\n", "the file is UTF-8 with two byte-order marks"},
        // A name is quoted as a terminal shows it.
        {"a,b\x1b[2J,B\x1b[2j\n", "line 1: the column name 'B\\x1b[2j' appears twice in the header"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        csv_table t;
        std::string error;
        // EXPECT_ rather than ASSERT_, so every row is tried even after one fails.
        EXPECT_FALSE(csv_parse(r.text, &t, &error));
        // rfind with position 0 returns 0 only when the error begins with the expected text, so
        // whatever the reader appends after it does not fail the row.
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
}

// Another separator, no header, short rows filled out: each as the command
// line asks for it, a quoted field holding the separator.
TEST(CsvReader, DialectsOfOtherFiles) {
    csv_dialect semicolons, tabs, blanks, no_header, padded, padded_no_header;
    semicolons.delimiter = ';';
    tabs.delimiter = '\t';
    blanks.delimiter = ' ';
    // Without a header the reader names the columns itself (a, b and on), as the expected headers
    // of these rows show.
    no_header.header = padded_no_header.header = false;
    padded.pad_short_rows = padded_no_header.pad_short_rows = true;
    fields many, letters;
    // Twenty-eight columns, two past z: the expected names of columns 27 and 28 are aa and bb, and
    // csv_record(many) writes the one data line.
    for (size_t k = 0; k < 28; ++k) many.push_back(std::to_string(k));
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q",
                             "r", "s", "t", "u", "v", "w", "x", "y", "z", "aa", "bb"})
        letters.push_back(name);
    struct row {
        const char* name;
        std::string text;
        csv_dialect dialect;
        std::vector<fields> records;  // the header first
        std::vector<size_t> lines;
        size_t padded = 0, first_padded = 0;
    } rows[] = {
        {"semicolons, a quoted one and commas in values", "n;v\n1;\"a;b\"\n2,5;x,y\n", semicolons,
         {{"n", "v"}, {"1", "a;b"}, {"2,5", "x,y"}}, {2, 3}},
        {"tabs, a quoted one and a trailing empty field", "id\tname\tnote\n1\t\"a\tb\"\t\n", tabs,
         {{"id", "name", "note"}, {"1", "a\tb", ""}}, {2}},
        {"one blank ends each field", "a b c\n1 \"x y\" \n", blanks, {{"a", "b", "c"}, {"1", "x y", ""}}, {2}},
        {"no header: the first line is data", "1,x\n2,y\n", no_header, {{"a", "b"}, {"1", "x"}, {"2", "y"}}, {1, 2}},
        {"no header: names past z", csv_record(many), no_header, {letters, many}, {1}},
        {"no header: a file of one line end", "\n", no_header, {{"a"}, {""}}, {1}},
        {"short rows padded, the first named", "a,b,c\n1,2,3\n4\n5,6\n", padded,
         {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "", ""}, {"5", "6", ""}}, {2, 3, 4}, 2, 3},
        {"short rows padded without a header", "1,2,3\n4\n", padded_no_header,
         {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "", ""}}, {1, 2}, 1, 2},
        // Taken as comma-separated: the hints of the comma apply to it alone.
        {"a header of semicolons under another separator", "a;b\t1\n", tabs, {{"a;b", "1"}}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        csv_table t;
        std::string error;
        // The dialect goes in as csv_parse's fourth argument; the checks that follow are those of
        // FormsOfFields.
        ASSERT_TRUE(csv_parse(r.text, &t, &error, r.dialect)) << error;
        ASSERT_EQ(t.header, r.records[0]);
        ASSERT_EQ(t.size(), r.records.size() - 1);
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t.fields(i), r.records[i + 1]);
            EXPECT_EQ(t.line(i), r.lines[i]);
        }
        // Checked for every row, so a row with no short records must report 0 padded; the first
        // padded line is compared only when there is one.
        EXPECT_EQ(t.padded(), r.padded);
        if (r.padded) {
            EXPECT_EQ(t.first_padded_line(), r.first_padded);
        }
    }
}

// A refusal names the option that would have loaded the file, where the
// command that reads it takes the option; the same file is refused as before
// by a reader of the comma alone.
TEST(CsvReader, RefusalsNameTheOptionThatLoadsTheFile) {
    // plain keeps the defaults, so its refusals read as in the comma-only tests and name no
    // option; offered turns on both the delimiter hint and the padding hint.
    csv_dialect plain, offered, no_header;
    offered.names_delimiter_option = offered.names_padding_option = true;
    // no_header copies offered to keep both hints; without a header the messages speak of the
    // first line instead.
    no_header = offered;
    no_header.header = false;
    struct row {
        std::string text;
        csv_dialect dialect;
        std::string error;  // whole
    } rows[] = {
        {"id\trate\n1\t2\n", offered,
         "line 1: the header holds tabs and no comma: the file looks tab-separated; zor reads comma-separated values; "
         "--delimiter '\\t' loads it"},
        {"0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n", no_header,
         "line 1: the first line holds semicolons and no comma: the file looks semicolon-separated; zor reads "
         "comma-separated values (a one-column file whose name holds semicolons quotes it); --delimiter ';' loads it"},
        {"a b\n1 2\n", offered,
         "line 1: the header holds blanks and no comma: the file looks separated by blanks; zor reads comma-separated "
         "values (a one-column file whose name holds blanks quotes it); --delimiter ' ' loads it where one blank ends "
         "each field"},
        {"version,codename,series,created,release,eol,eol-server,eol-esm\n1.1,Buzz,buzz,1993-08-16,1996-06-17,1997-06-05\n",
         offered,
         "line 2: 6 fields, but the header names 8 columns (--pad-short-rows fills a short row's last fields with missing "
         "values)"},
        {"1,2\n3\n", no_header,
         "line 2: 1 field, but the first line has 2 fields (--pad-short-rows fills a short row's last fields with missing "
         "values)"},
        // More fields than columns would lose some: no option takes them.
        {"a,b\n1,2,3\n", offered, "line 2: 3 fields, but the header names 2 columns"},
        {"id\trate\n1\t2\n", plain,
         "line 1: the header holds tabs and no comma: the file looks tab-separated; zor reads comma-separated values"},
        {"a,b\n1\n", plain, "line 2: 1 field, but the header names 2 columns"},
    };
    // Padding is switched on for the row of three fields under two columns. It is still refused
    // with no option named, because padding fills only short rows.
    rows[5].dialect.pad_short_rows = true;
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        csv_table t;
        std::string error;
        EXPECT_FALSE(csv_parse(r.text, &t, &error, r.dialect));
        // Unlike the prefix check of the refusals above, the whole message must match, hints
        // included.
        EXPECT_EQ(error, r.error);
    }
}

// Each given text must be accepted and yield its byte: the two-character escape \t and a literal
// tab both give a tab, and a comma is accepted too.
TEST(CsvReader, TheDelimiterOptionTakesOneByteButAQuoteOrALineEnd) {
    for (const auto& [given, want] : std::vector<std::pair<std::string, char>>{
             {";", ';'}, {"\\t", '\t'}, {"\t", '\t'}, {" ", ' '}, {"|", '|'}, {",", ','}}) {
        char got = 0;
        std::string error;
        EXPECT_TRUE(csv_delimiter_option(given, &got, &error)) << given << ": " << error;
        EXPECT_EQ(got, want) << given;
    }
    for (const std::string given : {"", "ab", "\\n", "\"", "\n", "\r", "\xC2\xA7", "\\"}) {
        char got = 0;
        std::string error;
        // Only the lone backslash must be accepted; empty and two-byte texts, the \n escape, a
        // quote, a literal LF or CR and a two-byte UTF-8 character must be refused.
        EXPECT_EQ(csv_delimiter_option(given, &got, &error), given == "\\") << given;
    }
}

TEST(CsvWriter, QuotesOnlyWhereNeededAndReadsBack) {
    const fields values = {"plain", "", "a,b", "say \"hi\"", "two\nlines", "cr\r", " blank ", "K\xC3\xB6ln"};
    const std::string line = csv_record(values);
    // Only fields holding a comma, a quote, an LF or a CR are quoted, with inner quotes doubled;
    // the empty field, the outer blanks and the UTF-8 bytes stay bare.
    EXPECT_EQ(line, "plain,,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\", blank ,K\xC3\xB6ln\n");
    fields header;
    for (size_t i = 0; i < values.size(); ++i) header.push_back("c" + std::to_string(i));
    csv_table t;
    std::string error;
    ASSERT_TRUE(csv_parse(csv_record(header) + line + line, &t, &error)) << error;
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.fields(0), values);
    EXPECT_EQ(t.fields(1), values);
    EXPECT_EQ(t.line(1), 5u);  // the first record spans lines 2 to 4
}

}  // namespace
