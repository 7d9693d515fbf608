// A host WHERE expression nested deeper than the parser takes is refused
// with a message, on the read and on the delete, instead of exhausting the
// stack; one nested less deep still selects its rows. An expression that
// names a column as it cannot be named, or uses an operator the language
// does not have, is refused with a message that says how to write it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hostile_names.h"
#include "tests/support/test_dsn.h"

namespace {

// Joins `times` copies of piece with nothing between them, giving an empty string for zero.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

TEST(WhereNesting, TooDeepAnExpressionIsRefusedAndAShallowerOneSelects) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    // Two rows, so a correct `id = 1` selects one row and a read that ignored the expression would
    // return both.
    hostile::client_exec(d, "DROP TABLE IF EXISTS hn_nest; CREATE TABLE hn_nest (id integer PRIMARY KEY); "
                            "INSERT INTO hn_nest VALUES (1), (2)");
    const std::string lib = hostile::libname(d);
    const struct {
        const char* label;
        std::string where;
        bool refused;
    } cases[] = {
        {"brackets", repeated("(", 10000) + "id = 1" + repeated(")", 10000), true},
        {"function calls", "id = " + repeated("abs(", 5000) + "1" + repeated(")", 5000), true},
        {"prefixes", repeated("not ", 10000) + "id = 1", true},
        {"minus signs", "id = " + repeated("- ", 10000) + "1", true},
        {"a chain of OR", "id = 1" + repeated(" or id = 1", 5000), true},
        {"brackets within the limit", repeated("(", 300) + "id = 1" + repeated(")", 300), false},
        {"minus signs within the limit", "id = " + repeated("- ", 300) + "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = hostile::zor({"read", lib, "hn_nest", "--csv", "--where", c.where});
        // A refused expression fails with exit code 1 and the 1000-level message on the read, and
        // again on the delete.
        if (c.refused) {
            EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 300);
            EXPECT_NE(r.err.find("nests deeper than 1000 levels"), std::string::npos) << r.err.substr(0, 300);
            r = hostile::zor({"delete", lib, "hn_nest", "--where", c.where});
            EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 300);
            EXPECT_NE(r.err.find("nests deeper than 1000 levels"), std::string::npos) << r.err.substr(0, 300);
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 300);
            // 300 minus signs is an even count, so the expression reduces to `id = 1` and selects
            // only row 1.
            EXPECT_EQ(r.out, "id\n1\n");
        }
    }
    // Both rows remain, so none of the refused deletes removed anything.
    EXPECT_EQ(hostile::client_rows(d, "SELECT id FROM hn_nest ORDER BY id"), (std::vector<std::string>{"1", "2"}));
    hostile::client_exec(d, "DROP TABLE hn_nest");
}

TEST(WhereMessages, AColumnOrAnOperatorWrittenOtherwiseIsNamedWithHowToWriteIt) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    // The column name holds a space, so it is created as a quoted identifier and can be named in
    // the WHERE language only as a name literal.
    hostile::client_exec(d, "DROP TABLE IF EXISTS hn_words; CREATE TABLE hn_words (id integer PRIMARY KEY, "
                            "\"IMDB Rating\" real, title varchar(10)); INSERT INTO hn_words VALUES (1, 8.5, 'Alien')");
    const std::string lib = hostile::libname(d);
    // Every operator message ends with this list of the language's operators.
    const std::string operators = "; its operators are = ^= ~= <> != < <= > >= (EQ NE LT LE GT GE), IN, NOT IN, "
                                  "BETWEEN, NOT BETWEEN, IS MISSING, IS NULL, AND OR NOT (& | ^ ~), + - * /";
    const struct {
        const char* where;
        std::string message;
        bool on_delete_too;  // the delete reads its expression with the same parser
    } cases[] = {
        {"\"IMDB Rating\" >= 8.5",
         "a comparison of a number with a text at offset 20 (a text in quotes is a constant: the column is named "
         "'IMDB Rating'n)", false},
        {"IMDB Rating >= 8.5", "no column IMDB; the column IMDB Rating is named 'IMDB Rating'n", true},
        {"imdb_rating >= 8.5", "no column IMDB_RATING; the column IMDB Rating is named 'IMDB Rating'n", false},
        {"`IMDB Rating` >= 8.5",
         "unexpected character '`' at offset 0: a name that is no plain word is written as a name literal, 'my name'n",
         false},
        {"'IMDB  Rating'n >= 8.5", "no column IMDB  Rating", false},
        {"title like 'A%'", "LIKE is no operator of the WHERE language at offset 6" + operators, true},
        {"title == 'Alien'", "== is no operator of the WHERE language at offset 6" + operators, false},
        {"'IMDB Rating'n % 2 = 1", "% is no operator of the WHERE language at offset 15" + operators, false},
        {"id = 1 xor title = 'x'", "XOR is no operator of the WHERE language at offset 7" + operators, false},
        // Date, time and datetime constants are read whole.
        {"id = '01JAN2020xyz'd",
         "the date constant '01JAN2020xyz'd is not ddMONyyyy (a year of four or five digits) at offset 5", true},
        {"id = '01JAN2000:10:00'd",
         "the date constant '01JAN2000:10:00'd is not ddMONyyyy (a year of four or five digits) at offset 5", false},
        {"id = '01JAN20001'd",
         "the date constant '01JAN20001'd names no day of the host's calendar (01JAN1582 to 31DEC20000) at offset 5",
         false},
        {"id = '29FEB2001:00:00:00'dt",
         "the datetime constant '29FEB2001:00:00:00'dt names no day of the host's calendar (01JAN1582 to "
         "31DEC20000) at offset 5", false},
        {"id = '01JAN2020:24:00:00'dt",
         "the datetime constant '01JAN2020:24:00:00'dt is not ddMONyyyy:hh:mm:ss (hours below 24) at offset 5", false},
        {"id = '10:00:1e1't", "the time constant '10:00:1e1't is not hh:mm:ss (minutes and seconds below 60) at offset 5",
         true},
        {"id = '10:60:00't", "the time constant '10:60:00't is not hh:mm:ss (minutes and seconds below 60) at offset 5",
         false},
    };
    // Every case is read. Only the cases marked on_delete_too are also run as a delete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        for (const char* command : {"read", "delete"}) {
            if (std::string(command) == "delete" && !c.on_delete_too) continue;
            const auto r = hostile::zor({command, lib, "hn_words", "--where", c.where});
            EXPECT_EQ(r.exit_code, 1) << command << ": " << r.err;
            // The message is matched with its "cannot be read: " prefix and its closing period, so
            // it must appear whole.
            EXPECT_NE(r.err.find("cannot be read: " + c.message + "."), std::string::npos) << command << ": " << r.err;
        }
    }
    // Written correctly, the expression is read: 'TITLE'n finds the column title, and the name
    // literal with one space finds "IMDB Rating".
    const auto r = hostile::zor({"read", lib, "hn_words", "--csv", "--where", "'IMDB Rating'n >= 8.5 and 'TITLE'n = 'Alien'"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "id,IMDB Rating,title\n1,8.5,Alien\n");
    // Row 1 is still there, so every delete that was refused left the table untouched.
    EXPECT_EQ(hostile::client_rows(d, "SELECT id FROM hn_words"), (std::vector<std::string>{"1"}));
    hostile::client_exec(d, "DROP TABLE hn_words");
}

}  // namespace
