// Host function calls rendered as SQL, and the qualified names of implicit
// join tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/literal_rule.h"
#include "engine/query/where_passdown.h"
#include "host/func_map_record.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/settings_fixture.h"

namespace {

// Drives duipfnc, which renders a host function call as SQL text, and dudjqtb, which builds the
// qualified name of an implicit join table, through table-driven cases. FuncPass::use_row copies
// one map_row into a single-row func_map hung on the connection. render then builds the slot array
// (slot 0 holds the output, slots 1 onward hold the arguments), calls duipfnc and checks that no
// byte lands past the declared capacity. FuncPassJoin::join reopens a library with the given
// LIBNAME and table options, fills a passdown_join_table, and hands back the name text. Each case
// sets the DBMS type and literal rule it needs before rendering.
struct map_row {
    const char* host;
    const char* text;
    int32_t id;
    int32_t escape;
    int32_t kind;
};

class FuncPass : public settings_test::settings_host {
protected:
    void SetUp() override {
        settings_host::SetUp();
        open("");
        info->dbms_type = DBMS_POSTGRESQL;
        // caller_ copies conn and ctx as they stand after open() and the PostgreSQL setting.
        caller_ = {nullptr, conn, ctx};
    }
    void use_row(const map_row& r) {
        // Both are zeroed first, so the bytes after the copied names are zero. The lengths travel
        // separately because no terminator is copied.
        map_ = {};
        row_ = {};
        std::memcpy(row_.host_name, r.host, std::strlen(r.host));
        row_.host_name_len = static_cast<int32_t>(std::strlen(r.host));
        std::memcpy(row_.dbms_text, r.text, std::strlen(r.text));
        row_.dbms_text_len = static_cast<int32_t>(std::strlen(r.text));
        row_.function_id = r.id;
        row_.escape = r.escape;
        row_.kind = r.kind;
        // The connection points into fixture members, so map_ and row_ must stay in place while
        // render runs.
        map_.rows = &row_;
        map_.row_count = 1;
        conn->func_map = &map_;
    }
    // Renders the row with the arguments into an output of the capacity
    // (0: text + 512 + arguments, the least the room check accepts).
    int32_t render(const std::vector<std::string>& args, int32_t capacity = 0) {
        // Slot 0 carries the argument count, the row index, the output buffer and its capacity,
        // and gets the rendered length back. Slot i+1 carries argument i.
        std::vector<passdown_fn_slot> slots(args.size() + 1);
        // For UPCASE with argument "s" this is 9 + 512 + 1 = 522.
        int32_t needed = row_.dbms_text_len + 512;
        for (const std::string& a : args) needed += static_cast<int32_t>(a.size());
        // Sixteen '#' bytes past the capacity act as a guard, and the check after the call reads
        // them.
        output_.assign(static_cast<size_t>(capacity ? capacity : needed) + 16, '#');
        slots[0].count = static_cast<int32_t>(args.size());
        slots[0].row = 0;
        slots[0].text = output_.data();
        slots[0].capacity = capacity ? capacity : needed;
        for (size_t i = 0; i < args.size(); ++i) {
            slots[i + 1].text = const_cast<char*>(args[i].data());
            slots[i + 1].length = static_cast<int32_t>(args[i].size());
        }
        const int32_t rc = duipfnc(&caller_, slots.data());
        // The length comes back through slot 0. After a syntax refusal the Forms rows still expect
        // the text written so far, such as "{fn UCASE(". After a room refusal they expect nothing.
        rendered_ = output_.substr(0, static_cast<size_t>(slots[0].length));
        // Nothing past the capacity.
        EXPECT_EQ(output_.substr(static_cast<size_t>(slots[0].capacity)), std::string(16, '#'));
        return rc;
    }

    // map_ and row_ are what conn->func_map refers to. output_ is the buffer that slot 0 writes
    // into.
    func_map map_{};
    func_map_row row_{};
    dravello_caller caller_{};
    std::string output_, rendered_;
};

// Fields are host name, DBMS text (the opening, before the arguments), id, escape flag and kind.
// MOD and MOD_DB2 share id 44 and differ only in text. Rows with ids 6 and 101 are answered as
// unknown functions. Escape 0 rows close with ")" alone. The FNKIND_COMPLETE row's text is written
// as is, with no arguments.
constexpr map_row UPCASE{"UPCASE", "{fn UCASE", 13, 1, FNKIND_ARGUMENTS};
constexpr map_row SUBSTR{"SUBSTR", "{fn SUBSTRING", 12, 1, FNKIND_ARGUMENTS};
constexpr map_row REPEAT{"REPEAT", "{fn REPEAT", 8, 1, FNKIND_ARGUMENTS};
constexpr map_row COMPRESS{"COMPRESS", "{fn REPLACE", 9, 1, FNKIND_ARGUMENTS};
constexpr map_row INDEX{"INDEX", "{fn LOCATE", 17, 1, FNKIND_ARGUMENTS};
constexpr map_row STRIP{"STRIP", "{fn RTRIM({fn LTRIM", 30, 1, FNKIND_ARGUMENTS};
constexpr map_row MOD{"MOD", "{fn MOD({fn CONVERT", 44, 1, FNKIND_ARGUMENTS};
constexpr map_row MOD_DB2{"MOD", "{fn MOD(INT", 44, 1, FNKIND_ARGUMENTS};
constexpr map_row BYTE{"BYTE", "{fn CHAR({fn CONVERT", 15, 1, FNKIND_ARGUMENTS};
constexpr map_row DATEPART{"DATEPART", "{fn CONVERT", 99, 1, FNKIND_ARGUMENTS};
constexpr map_row SOUNDEX{"SOUNDEX", "SOUNDEX", 18, 0, FNKIND_ARGUMENTS};
constexpr map_row TODAY{"TODAY", "{fn CURDATE()}", 64, 0, FNKIND_COMPLETE};
constexpr map_row UNKNOWN6{"X", "{fn X", 6, 1, FNKIND_ARGUMENTS};
constexpr map_row UNKNOWN101{"X", "{fn X", 101, 1, FNKIND_ARGUMENTS};

// (row, DB2, arguments) → (SQL text, answer, trace).
TEST_F(FuncPass, Forms) {
    // Each case gives the map row, whether the DBMS is DB2, the arguments, the expected text and
    // return code, and a trace fragment (empty means only the entry line is checked). The rows
    // show these forms. REPEAT's count gets "+1". SUBSTR drops arguments past the third. INDEX
    // swaps its two arguments. COMPRESS with one argument removes spaces. A quoted second argument
    // nests one REPLACE per character. An unquoted second argument with a third passes both
    // through.
    struct row {
        map_row fn;
        bool db2;
        std::vector<std::string> args;
        std::string sql;
        int32_t answer;
        std::string trace;
    } rows[] = {
        {UPCASE, false, {"s"}, "{fn UCASE(s)}", 0, "Exit duipfnc, rc = WHR_OK"},
        {UPCASE, false, {"s", "t"}, "{fn UCASE(", WHR_USYN, "Incorrect number of arguments(2); expecting 1"},
        {SUBSTR, false, {"s", "2"}, "{fn SUBSTRING(", WHR_USYN, "SUBSTR < 3 params"},
        {SUBSTR, false, {"s", "2", "3", "4"}, "{fn SUBSTRING(s,2,3)}", 0, ""},
        {REPEAT, false, {"'ab'", "2"}, "{fn REPEAT('ab',2+1)}", 0, ""},
        {COMPRESS, false, {"s"}, "{fn REPLACE(s,' ','')}", 0, ""},
        {COMPRESS, false, {"s", "'a'"}, "{fn REPLACE(s,'a','')}", 0, ""},
        {COMPRESS, false, {"s", "'ab'"}, "{fn REPLACE({fn REPLACE(s,'a','')}, 'b','')}", 0, ""},
        {COMPRESS, false, {"s", "a", "b"}, "{fn REPLACE(s,a,b)}", 0, ""},
        {COMPRESS, false, {}, "{fn REPLACE(", WHR_USYN, "expecting 1"},
        {COMPRESS, false, {"s", "'a'", "b", "c"}, "{fn REPLACE(", WHR_USYN, "expecting 2"},
        // Whole characters, doubled apostrophes read as one, and written doubled again.
        {COMPRESS, false, {"s", "'é'''"}, "{fn REPLACE({fn REPLACE(s,'é','')}, '''','')}", 0, ""},
        {COMPRESS, false, {"s", "''"}, "{fn REPLACE(", WHR_USYN, "no characters"},
        {COMPRESS, false, {"s", "ab"}, "{fn REPLACE(", WHR_USYN, ""},
        {COMPRESS, false, {"s", "'ab"}, "{fn REPLACE(", WHR_USYN, ""},
        {INDEX, false, {"s", "'ab'"}, "{fn LOCATE('ab',s)}", 0, ""},
        {STRIP, false, {"s"}, "{fn RTRIM({fn LTRIM(s)})}", 0, ""},
        {MOD, false, {"x", "3"}, "{fn MOD({fn CONVERT(x,SQL_INTEGER)},{fn CONVERT(3,SQL_INTEGER)})}", 0, ""},
        {MOD_DB2, true, {"x", "3"}, "{fn MOD(INT(x),INT(3))}", 0, ""},
        {BYTE, false, {"65"}, "{fn CHAR({fn CONVERT(65,SQL_INTEGER)})}", 0, ""},
        {DATEPART, false, {"t"}, "{fn CONVERT(t,SQL_TYPE_DATE)}", 0, ""},
        // A plain function name opens no escape: its call ends with ")".
        {SOUNDEX, false, {"s"}, "SOUNDEX(s)", 0, ""},
        {TODAY, false, {}, "{fn CURDATE()}", 0, ""},
        {UNKNOWN6, false, {"s"}, "{fn X(", WHR_USYN, "Exit duipfnc, unknown function"},
        {UNKNOWN101, false, {"s"}, "{fn X(", WHR_USYN, "Exit duipfnc, unknown function"},
    };
    // Driver tracing is on only for this loop, so the entry and exit lines of each render can be
    // collected.
    standin::trace_switch(TRACE_DRIVER, true);
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.fn.host) + " / " + std::to_string(r.args.size()));
        // MOD_DB2 needs DB2 for its INT form. Every other row runs as PostgreSQL.
        info->dbms_type = r.db2 ? DBMS_DB2 : DBMS_POSTGRESQL;
        use_row(r.fn);
        // Emptying the trace here leaves only this render's lines for the checks below.
        standin::trace_take();
        EXPECT_EQ(render(r.args), r.answer);
        EXPECT_EQ(rendered_, r.sql);
        std::string lines;
        for (const std::string& l : standin::trace_take()) lines += l + "\n";
        // Every call, failing or not, traces its entry with the host function name.
        EXPECT_NE(lines.find("SQLSRV: Enter duipfnc, ZOR function is " + std::string(r.fn.host)), std::string::npos)
            << lines;
        if (!r.trace.empty()) {
            EXPECT_NE(lines.find(r.trace), std::string::npos) << lines;
        }
    }
    standin::trace_switch(TRACE_DRIVER, false);
}

TEST_F(FuncPass, TheRoomCheckAndTheNestedFormsFullLength) {
    use_row(UPCASE);
    // UPCASE with "s" needs 9 + 512 + 1 = 522. At 521 the call is refused, and no text comes back.
    const int32_t least = row_.dbms_text_len + 512 + 1;
    EXPECT_EQ(render({"s"}, least), 0);
    EXPECT_EQ(render({"s"}, least - 1), WHR_REFUSED);
    EXPECT_EQ(rendered_, "");

    // 40 characters to remove: more than the 512 bytes the room check keeps.
    use_row(COMPRESS);
    const std::string chars = "'" + std::string(40, 'x') + "'";
    // 11 ("{fn REPLACE") + 512 + 1 + 42 (the quoted 40 x's) = 566. This is enough for the room
    // check of a plain call, but not for 40 nested REPLACE calls.
    const int32_t base = row_.dbms_text_len + 512 + 1 + static_cast<int32_t>(chars.size());
    EXPECT_EQ(render({"s", chars}, base), WHR_REFUSED);
    EXPECT_EQ(render({"s", chars}, base + 2048), 0);
    // The result has 40 openers of 12 characters (480), then "s" (1). Each character adds
    // ",'x','')}" (9, so 360), and each of the 39 outer calls adds one space (39). That makes 880
    // in all, within 566 + 2048.
    EXPECT_EQ(rendered_.size(), 12u + 39 * 12 + 2 + 40 * 6 + 39 * 4 + 2);
}

// The characters to remove are read and written again by the connection's
// literal rule: a backslash doubled where the session reads escapes, so no
// text of the constant ends its literal early.
TEST_F(FuncPass, TheNestedFormKeepsTheLiteralRuleOfTheConnection) {
    // MariaDB with the escapes rule reads a doubled backslash as one character and writes it
    // doubled again. A lone backslash escape is refused there. The plain rule, or PostgreSQL even
    // with the escapes session value, takes the backslash as an ordinary character.
    struct row {
        const char* dbms_name;
        uint8_t session;
        const char* chars;
        const char* sql;
        int32_t answer;
    } rows[] = {
        {"MariaDB", LITERAL_BACKSLASH_ESCAPES, "'\\\\a'", "{fn REPLACE({fn REPLACE(s,'\\\\','')}, 'a','')}", 0},
        {"MariaDB", LITERAL_BACKSLASH_ESCAPES, "'\\\\'''", "{fn REPLACE({fn REPLACE(s,'\\\\','')}, '''','')}", 0},
        // An escape the rule never writes is not read as a character.
        {"MariaDB", LITERAL_BACKSLASH_ESCAPES, "'\\a'", "{fn REPLACE(", WHR_USYN},
        {"MariaDB", LITERAL_BACKSLASH_PLAIN, "'\\a'", "{fn REPLACE({fn REPLACE(s,'\\','')}, 'a','')}", 0},
        {"PostgreSQL", LITERAL_BACKSLASH_ESCAPES, "'\\a'", "{fn REPLACE({fn REPLACE(s,'\\','')}, 'a','')}", 0},
    };
    use_row(COMPRESS);
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dbms_name) + " " + r.chars);
        // Clearing the field first leaves no trailing bytes from a longer name set earlier.
        std::memset(info->dbms_name, 0, sizeof info->dbms_name);
        std::strcpy(info->dbms_name, r.dbms_name);
        // This is the session's backslash rule, which the rows vary together with the DBMS name.
        // The loop ends by putting back LITERAL_BACKSLASH_ESCAPES.
        record.literal_backslash = r.session;
        EXPECT_EQ(render({"s", r.chars}), r.answer);
        EXPECT_EQ(rendered_, r.sql);
    }
    record.literal_backslash = LITERAL_BACKSLASH_ESCAPES;
}

class FuncPassJoin : public settings_test::settings_host {
protected:
    // The qualified name for a join of table t: (LIBNAME options, the
    // table's open options or null for join option entries) → text.
    int32_t join(const std::string& libname, const char* dataset, uint32_t dbms, std::string* text,
                 const std::vector<std::pair<std::string, std::string>>& entries = {}, uint32_t flags = 0) {
        // Each call starts from a fresh library, so settings left by earlier cases do not carry
        // over.
        release_all();
        open(libname, dataset ? dataset : "");
        info->dbms_type = dbms;
        info->schema_usage = 0x4;
        dravello_caller caller{nullptr, conn, ctx};
        // table_open is passed only when dataset options are given. A null dataset makes the join
        // option entries the table's options.
        dravello_caller table_open{nullptr, conn, ctx};
        join_ = {};
        join_.flags = flags;
        join_.table_open = dataset ? &table_open : nullptr;
        options_.assign(entries.size(), passdown_join_option{});
        for (size_t i = 0; i < entries.size(); ++i) {
            // Copying one byte less than the field into value-initialized entries keeps each name
            // and value terminated.
            std::strncpy(options_[i].name, entries[i].first.c_str(), JOIN_OPTION_NAME_BYTES - 1);
            std::strncpy(options_[i].value, entries[i].second.c_str(), JOIN_OPTION_VALUE_BYTES - 1);
        }
        join_.options = options_.data();
        join_.option_count = static_cast<int32_t>(options_.size());
        // The table name is "t" with length 1. The text is then copied using the length that
        // dudjqtb reports.
        const int32_t rc = dudjqtb(&caller, "t", 1, &join_);
        *text = std::string(join_.text, static_cast<size_t>(join_.length));
        return rc;
    }
    passdown_join_table join_{};
    std::vector<passdown_join_option> options_;
};

// The rows show these rules. SQL Server writes an empty schema as "q..t". Dataset options override
// LIBNAME ones. Entry names match regardless of case and trailing blanks ("schema  "), and unknown
// entries are ignored. DB2 temporary tables use SESSION, with the qualifier still in front. A
// schema holding a double quote is quoted, with the quote doubled.
TEST_F(FuncPassJoin, QualifierAndSchema) {
    struct row {
        std::string libname;
        const char* dataset;
        std::vector<std::pair<std::string, std::string>> entries;
        uint32_t dbms;
        std::string text;
    } rows[] = {
        {"QUALIFIER=q", "", {}, DBMS_SQLSERVER, "q..t"},
        {"SCHEMA=s", "", {}, DBMS_POSTGRESQL, "s.t"},
        {"", "", {}, DBMS_POSTGRESQL, "t"},
        {"QUALIFIER=q SCHEMA=s", "SCHEMA=o", {}, DBMS_SQLSERVER, "q.o.t"},
        {"SCHEMA=s", nullptr, {{"schema  ", "e"}, {"QUALIFIER", "c"}}, DBMS_SQLSERVER, "c.e.t"},
        {"SCHEMA=s", nullptr, {{"OTHER", "x"}}, DBMS_POSTGRESQL, "s.t"},
        // A DB2 library of temporary tables: the SESSION schema, qualifier first.
        {"TEMP_TABLES=YES SCHEMA=s", "", {}, DBMS_DB2, "SESSION.t"},
        {"TEMP_TABLES=YES QUALIFIER=q", "", {}, DBMS_DB2, "q.SESSION.t"},
        {"", "", {}, DBMS_POSTGRESQL, "t"},
        {"SCHEMA='a\"b'", "", {}, DBMS_POSTGRESQL, "\"a\"\"b\".t"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + (r.dataset ? r.dataset : "(entries)"));
        std::string text;
        EXPECT_EQ(join(r.libname, r.dataset, r.dbms, &text, r.entries), 0);
        EXPECT_EQ(text, r.text);
    }
    std::string text;
    // Only the entry that supplied a value is marked as used.
    join("SCHEMA=s", nullptr, DBMS_POSTGRESQL, &text, {{"SCHEMA", "e"}, {"OTHER", "x"}});
    EXPECT_EQ(options_[0].used, 1);
    EXPECT_EQ(options_[1].used, 0);
}

TEST_F(FuncPassJoin, NamePartsNothingToDoAndFailures) {
    std::string text;
    // With JOIN_NAME_PARTS the schema and name come back in separate fields, and
    // JOIN_NAMES_NOT_KEPT is set on the flags.
    EXPECT_EQ(join("SCHEMA=s", "", DBMS_POSTGRESQL, &text, {}, JOIN_NAME_PARTS), 0);
    EXPECT_EQ(std::string(join_.schema, static_cast<size_t>(join_.schema_length)), "s");
    EXPECT_EQ(std::string(join_.name, static_cast<size_t>(join_.name_length)), "t");
    EXPECT_EQ(join_.flags & JOIN_NAMES_NOT_KEPT, JOIN_NAMES_NOT_KEPT);
    // TEMP_TABLES on PostgreSQL gives no schema that can be split out, so the parts request is
    // refused.
    EXPECT_EQ(join("TEMP_TABLES=YES", "", DBMS_POSTGRESQL, &text, {}, JOIN_NAME_PARTS), WHR_USYN);
    // A schema longer than its field is refused, not cut into another name.
    EXPECT_EQ(join("SCHEMA=" + std::string(140, 's'), "", DBMS_POSTGRESQL, &text, {}, JOIN_NAME_PARTS), WHR_USYN);

    // With JOIN_NOTHING_TO_DO, dudjqtb returns 0 even with a null caller, and the length keeps its
    // 77.
    passdown_join_table untouched{};
    untouched.flags = JOIN_NOTHING_TO_DO;
    untouched.length = 77;
    EXPECT_EQ(dudjqtb(nullptr, "t", 1, &untouched), 0);
    EXPECT_EQ(untouched.length, 77);

    open("");
    // A connection with no pdbconstr makes dudjqtb return 221.
    conn->pdbconstr = nullptr;
    dravello_caller caller{nullptr, conn, ctx};
    passdown_join_table j{};
    EXPECT_EQ(dudjqtb(&caller, "t", 1, &j), 221);

    // A qualifier that does not fit the 1024 bytes declines: the table name
    // alone would name another table.
    EXPECT_EQ(join("QUALIFIER=" + std::string(1100, 'q'), "", DBMS_SQLSERVER, &text), WHR_USYN);
    // After the refusal, the length written back is 0.
    EXPECT_EQ(text, "");
}

}  // namespace
