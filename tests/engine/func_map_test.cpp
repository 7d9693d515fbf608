// The function pass-down map: built-in rows chosen by the masks a driver
// reports (the real drivers here and the data sources they stand for), the
// header by DBMS, external lists read from host data sets through the
// stand-in DRAVELLO, and every failure leaving no map and no leak.
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <sstream>

#include "engine/core/func_map.h"
#include "platform/dravello/function_lists.h"
#include "tests/engine/options_fixture.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

using namespace options_test;

// Every bit of a mask is set, so each built-in row that depends on a reported function is
// admitted.
constexpr uint32_t ALL_MASKS = 0xFFFFFFFFu;
// These are the names a driver reporting no functions gets, in map order; every case below where
// nothing is reported compares against this exact string.
const char* const k_nine = "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR";

// Names and texts carry no terminator, so they are built from their stored lengths; reading
// further would take in the zero fill of the row.
std::string row_name(const func_map_row& r) { return std::string(r.host_name, static_cast<size_t>(r.host_name_len)); }
std::string row_text(const func_map_row& r) { return std::string(r.dbms_text, static_cast<size_t>(r.dbms_text_len)); }

// Names are joined with single spaces in row order, so a comparison checks order as well as
// membership; an empty map gives "".
std::string names_of(const func_map* map) {
    std::string out;
    for (int32_t i = 0; i < map->row_count; ++i) out += (i ? " " : "") + row_name(map->rows[i]);
    return out;
}

// This returns the first row with the name, or nullptr when the map has none.
const func_map_row* find_row(const func_map* map, const std::string& name) {
    for (int32_t i = 0; i < map->row_count; ++i)
        if (row_name(map->rows[i]) == name) return &map->rows[i];
    return nullptr;
}

// The fields are set by position in the cases, so {0, 0x400} sets type 0 and str 0x400 and leaves
// every later mask 0.
struct masks {
    uint32_t type = 0, str = 0, num = 0, td = 0, cvt = 0;
    // SQL_CONVERT_FUNCTIONS, and the SQL_CVT_* masks of every numeric type
    uint32_t convert_functions = 0, from_numbers = 0;
};
// These single bits are the convert_functions and from_numbers values the cases use to admit BYTE.
constexpr uint32_t FN_CVT_CONVERT = 0x1, CVT_INTEGER = 0x8;

class FuncMap : public options_host {
protected:
    // The list services go into the vector before any build, and each test starts from a fresh,
    // zeroed dbms_info.
    void SetUp() override {
        options_host::SetUp();
        serve_lists(vector_.get());
        info_ = std::make_unique<dbms_info>();
    }
    void TearDown() override {
        // A map still held by the library is freed before the base fixture tears down the host, so
        // a test may end with a map built.
        if (lib_) free_func_map(lib_);
        options_host::TearDown();
    }

    // These three slots are the engine entry points that open and read external lists and parse
    // SQL_FUNCTIONS; MalformedCallsAndMissingServices clears two of them to get X_ENOSUP.
    static void serve_lists(dbms_vector* v) {
        v->set_slot(SLOT_ENG_FNLIST_OPEN, reinterpret_cast<const void*>(&eng_fnlist_open));
        v->set_slot(SLOT_ENG_FNLIST_READ, reinterpret_cast<const void*>(&eng_fnlist_read));
        v->set_slot(SLOT_ENG_PARSE_SQL_FUNCTIONS, reinterpret_cast<const void*>(&eng_parse_sql_functions));
    }

    // One from_numbers value is copied into all eight numeric conversion fields, so it stands for
    // conversion from any numeric type. The version fields are left as they are.
    void set_masks(const masks& m) {
        info_->dbms_type = m.type;
        info_->string_functions = m.str;
        info_->numeric_functions = m.num;
        info_->timedate_functions = m.td;
        info_->convert_timestamp = m.cvt;
        info_->convert_functions = m.convert_functions;
        for (uint32_t* from : {&info_->convert_integer, &info_->convert_smallint, &info_->convert_bigint,
                               &info_->convert_decimal, &info_->convert_numeric, &info_->convert_double,
                               &info_->convert_float, &info_->convert_real})
            *from = m.from_numbers;
    }

    // Assigns a library with the option text and builds its map; the map or null.
    int32_t build(const std::string& options, func_map** out = nullptr) {
        // out is cleared first, so a refused library leaves the caller with null and no map from
        // an earlier build.
        if (out) *out = nullptr;
        if (library(options) != 0) {
            ADD_FAILURE() << "library options refused: " << options;
            return -1;
        }
        sql_functions_answer answer;
        // The parse result is not checked here; build_func_map goes by the answer's own status, as
        // AnAnswerNamingAListIsNotUsedWhenItsStatusFailed shows.
        read_sql_functions(lib_, &answer);
        // The built map is stored in lib_->func_map, and map() reads it back from there.
        const int32_t rc = build_func_map(lib_, info_.get(), &answer);
        if (out) *out = map();
        return rc;
    }
    func_map* map() const { return static_cast<func_map*>(lib_->func_map); }

    // build_func_map reads this record, and for PostgreSQL writes the function masks back into it.
    std::unique_ptr<dbms_info> info_;
};

// ---- built-in rows ------------------------------------------------------------

TEST_F(FuncMap, EveryBuiltInRowInOrderWhenTheDriverReportsEverything) {
    // By position: type 0, and every string, numeric, time-date, timestamp, CONVERT and
    // numeric-conversion mask all ones.
    set_masks({0, ALL_MASKS, ALL_MASKS, ALL_MASKS, ALL_MASKS, ALL_MASKS, ALL_MASKS});
    func_map* m = nullptr;
    ASSERT_EQ(build("SQL_FUNCTIONS=ALL", &m), 0);
    EXPECT_EQ(names_of(m),
              "LOWCASE UPCASE ABS ARCOS ARSIN ATAN CEIL COS EXP FLOOR LOG LOG10 SIGN SIN SQRT TAN COSH SINH TANH COT "
              "DTEXTDAY DTEXTMONTH DTEXTYEAR DTEXTWEEKDAY YEAR MONTH DAY HOUR MINUTE SECOND WEEKDAY QTR BYTE TRIMN MOD "
              "STRIP SUBSTR TRANWRD INDEX LENGTH REPEAT LEFT SOUNDEX ATAN2 COALESCE STD VAR DATE DATEPART DATETIME "
              "TIME TIMEPART TODAY COMPRESS");

    // The map is one block: header, rows directly behind it, room for 60 and one more.
    EXPECT_EQ(reinterpret_cast<char*>(m->rows), reinterpret_cast<char*>(m) + sizeof(func_map));
    // The block is sized by FUNC_MAP_BUILTIN_ROOM, not by the rows filled; the appended list below
    // expects 5 + 60 for the same reason.
    EXPECT_EQ(standin::block_size(lib_->pool, m), func_map_block_bytes(FUNC_MAP_BUILTIN_ROOM));

    // In the rows below, escape 1 goes with texts that open "{fn" without closing it, such as "{fn
    // LCASE". Escape 0 goes with complete texts such as "{fn NOW()}" and with plain names such as
    // COSH.
    struct expected_row {
        const char* name;
        const char* text;
        int32_t kind, escape, id;
    };
    const expected_row rows[] = {
        {"LOWCASE", "{fn LCASE", 4, 1, 7},         {"BYTE", "{fn CHAR({fn CONVERT", 4, 1, 15},
        {"MOD", "{fn MOD({fn CONVERT", 4, 1, 44},  {"STRIP", "{fn RTRIM({fn LTRIM", 4, 1, 30},
        {"COSH", "COSH", 4, 0, 0},                 {"SOUNDEX", "SOUNDEX", 4, 0, 18},
        {"STD", "STDEV", 2, 0, 0},                 {"VAR", "VAR", 2, 0, 0},
        {"DATE", "{fn CURDATE()}", 5, 0, 64},      {"DATEPART", "{fn CONVERT", 4, 1, 99},
        {"DATETIME", "{fn NOW()}", 5, 0, 63},      {"TIMEPART", "{fn CONVERT", 4, 1, 100},
        {"COMPRESS", "{fn REPLACE", 4, 1, 9},
    };
    for (const expected_row& e : rows) {
        const func_map_row* r = find_row(m, e.name);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(row_text(*r), e.text) << e.name;
        EXPECT_EQ(r->kind, e.kind) << e.name;
        EXPECT_EQ(r->escape, e.escape) << e.name;
        EXPECT_EQ(r->function_id, e.id) << e.name;
    }
    // "{fn CHAR(" is 9 bytes and "{fn CONVERT" is 11, giving 20. TODAY's "{fn CURDATE()}", the
    // same text as DATE, is 14.
    EXPECT_EQ(find_row(m, "BYTE")->dbms_text_len, 20);
    EXPECT_EQ(find_row(m, "TODAY")->dbms_text_len, 14);

    // Texts are not terminated: what lies behind them is the zero-filled rest of the row.
    for (int32_t i = 0; i < m->row_count; ++i) {
        const func_map_row& r = m->rows[i];
        // Every byte from the stored length up to the fixed field size must be zero, for both the
        // name and the text.
        for (int b = r.host_name_len; b < FUNC_NAME_BYTES; ++b) ASSERT_EQ(r.host_name[b], 0) << row_name(r);
        for (int b = r.dbms_text_len; b < FUNC_TEXT_BYTES; ++b) ASSERT_EQ(r.dbms_text[b], 0) << row_name(r);
    }
    // Two host functions of one SQL function are written alike.
    for (auto [a, b] : {std::pair{"DTEXTDAY", "DAY"}, {"DTEXTMONTH", "MONTH"}, {"DTEXTYEAR", "YEAR"},
                        {"DTEXTWEEKDAY", "WEEKDAY"}}) {
        // Each pair must share both its SQL text and its function id.
        EXPECT_EQ(row_text(*find_row(m, a)), row_text(*find_row(m, b)));
        EXPECT_EQ(find_row(m, a)->function_id, find_row(m, b)->function_id);
    }
}

TEST_F(FuncMap, RowsFollowTheMasksAndTheDb2Forms) {
    // The DB2 bit combined with the UDB and read-only bits.
    constexpr uint32_t DB2_UDB = DBMS_DB2 | DBMS_DB2_UDB | DBMS_DB2_READONLY;
    struct row_case {
        const char* label;
        masks m;
        const char* options;
        const char* names;
    };
    // Each case gives masks, options and the full name list. ALL adds nothing without masks; TRIMN
    // needs only the first string bit, while STRIP and LEFT also need 0x8; BYTE needs both CONVERT
    // and the integer conversion, while MOD does not; the niladic time-date rows need ALL.
    const row_case cases[] = {
        {"no masks", {}, "", k_nine},
        {"no masks, ALL", {}, "SQL_FUNCTIONS=ALL", k_nine},
        {"RTRIM without LTRIM: TRIMN, no STRIP", {0, 0x400}, "", "COSH SINH TANH COT TRIMN SOUNDEX ATAN2 COALESCE STD VAR"},
        {"RTRIM and LTRIM", {0, 0x408}, "", "COSH SINH TANH COT TRIMN STRIP LEFT SOUNDEX ATAN2 COALESCE STD VAR"},
        {"CHAR and MOD, CONVERT to INTEGER", {0, 0x4000, 0x800, 0, 0, FN_CVT_CONVERT, CVT_INTEGER}, "",
         "COSH SINH TANH COT BYTE MOD SOUNDEX ATAN2 COALESCE STD VAR"},
        // BYTE needs the conversion; MOD goes without it.
        {"CHAR and MOD, no CONVERT", {0, 0x4000, 0x800, 0, 0, 0, CVT_INTEGER}, "",
         "COSH SINH TANH COT MOD SOUNDEX ATAN2 COALESCE STD VAR"},
        {"CHAR and MOD, CONVERT but not to INTEGER", {0, 0x4000, 0x800, 0, 0, FN_CVT_CONVERT, 0x3F7}, "",
         "COSH SINH TANH COT MOD SOUNDEX ATAN2 COALESCE STD VAR"},
        {"DB2, ALL, no conversions: DATEPART without looking", {DB2_UDB}, "SQL_FUNCTIONS=ALL",
         "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR DATEPART"},
        {"DB2, ALL, time conversion", {DB2_UDB, 0, 0, 0, 0x10000}, "SQL_FUNCTIONS=ALL",
         "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR DATEPART TIMEPART"},
        {"ALL, date conversion only", {0, 0, 0, 0, 0x8000}, "SQL_FUNCTIONS=ALL",
         "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR DATEPART"},
        {"ALL, time conversion only", {0, 0, 0, 0, 0x10000}, "SQL_FUNCTIONS=ALL",
         "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR TIMEPART"},
        {"niladic time-date functions only with ALL", {0, 0, 0, 0x203}, "",
         k_nine},
        {"ALL, NOW CURDATE CURTIME", {0, 0, 0, 0x203}, "SQL_FUNCTIONS=ALL",
         "COSH SINH TANH COT SOUNDEX ATAN2 COALESCE STD VAR DATE DATETIME TIME TODAY"},
        {"conversions without ALL add nothing", {0, 0, 0, 0, ALL_MASKS}, "", k_nine},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.label);
        // set_masks rewrites every mask, so nothing carries over from the case before.
        set_masks(c.m);
        func_map* m = nullptr;
        ASSERT_EQ(build(c.options, &m), 0);
        EXPECT_EQ(names_of(m), c.names);
        // Freeing after each case means the next build starts with no map in the library.
        free_func_map(lib_);
    }

    // The DB2 family writes BYTE and MOD with INT, every other DBMS with
    // CONVERT where its driver reports the conversion.
    for (uint32_t type : {DB2_UDB, uint32_t{DBMS_DB2 | DBMS_DB2_PLAIN}, uint32_t{DBMS_SQLSERVER}, uint32_t{0}}) {
        SCOPED_TRACE(type);
        set_masks({type, 0x4000, 0x800, 0, 0, FN_CVT_CONVERT, CVT_INTEGER});
        func_map* m = nullptr;
        ASSERT_EQ(build("SQL_FUNCTIONS=ALL", &m), 0);
        // Only the DBMS_DB2 bit decides the expected form, so the plain and UDB kinds both count
        // as DB2.
        const bool db2 = (type & DBMS_DB2) != 0;
        EXPECT_EQ(row_text(*find_row(m, "BYTE")), db2 ? "{fn CHAR(INT" : "{fn CHAR({fn CONVERT");
        EXPECT_EQ(row_text(*find_row(m, "MOD")), db2 ? "{fn MOD(INT" : "{fn MOD({fn CONVERT");
        const func_map_row* datepart = find_row(m, "DATEPART");
        // The conversion mask is 0, so DATEPART appears only for DB2, where its text is plain
        // "DATE" with escape 0 instead of an open "{fn CONVERT".
        ASSERT_EQ(datepart != nullptr, db2);
        if (datepart) {
            EXPECT_EQ(row_text(*datepart), "DATE");
            EXPECT_EQ(datepart->escape, 0);
        }
        free_func_map(lib_);
    }
}

TEST_F(FuncMap, PostgreSqlDriversWithoutMasksGetPostgreSqlsFunctions) {
    struct pg_case {
        masks m;
        uint32_t num_after, td_after;
    };
    // In the first case a zero numeric mask is replaced, and so is the time-date mask of 1: 0
    // becomes 0x8FF6F and 1 becomes 0x1F6F. A numeric mask of 0x1 leaves both masks as reported,
    // and type 0 never gets the replacement.
    const pg_case cases[] = {
        {{DBMS_POSTGRESQL, 0, 0, 1}, 0x8FF6F, 0x1F6F},
        {{DBMS_POSTGRESQL, 0, 0x1, 3}, 0x1, 3},  // reported masks stay
        {{0, 0, 0, 1}, 0, 1},                    // only PostgreSQL
    };
    for (const pg_case& c : cases) {
        SCOPED_TRACE(c.m.type);
        set_masks(c.m);
        func_map* m = nullptr;
        ASSERT_EQ(build("", &m), 0);
        EXPECT_EQ(info_->numeric_functions, c.num_after);  // kept in the shared record
        EXPECT_EQ(info_->timedate_functions, c.td_after);
        // The test takes ABS to follow bit 0x1 of the numeric mask and YEAR bit 0x100 of the
        // time-date mask after the build.
        EXPECT_EQ(find_row(m, "ABS") != nullptr, (c.num_after & 0x1) != 0);
        EXPECT_EQ(find_row(m, "YEAR") != nullptr, (c.td_after & 0x100) != 0);
        free_func_map(lib_);
    }
}

// ---- the header -----------------------------------------------------------

TEST_F(FuncMap, HeaderByDbms) {
    constexpr uint64_t BASE = 0x8000000;  // every map
    struct header_case {
        const char* label;
        uint32_t type;
        double dbms_version, driver_version;
        uint32_t flags;
        uint64_t caps;
    };
    // The versions matter for DB2/LINUX 11: a driver version of 11 adds 0x10000000000 and a driver
    // version of 10 does not. The two Oracle cases differ in both version and driver flag, and
    // only the first has 0x2.
    const header_case cases[] = {
        {"SQL Server", DBMS_SQLSERVER, 15, 17, FNMAP_SQLSERVER, 0x10000080 | BASE},
        {"Azure Synapse", DBMS_SQLSERVER | DBMS_AZURE, 12, 17, FNMAP_SQLSERVER, 0x10000080 | BASE},
        {"DB2", DBMS_DB2 | DBMS_DB2_PLAIN | DBMS_DB2_READONLY, 11, 11, 0, 0x14000044 | BASE},
        {"DB2/LINUX 10", DBMS_DB2 | DBMS_DB2_UDB | DBMS_DB2_READONLY, 10.5, 11, FNMAP_DB2_VARIANTS,
         0x20040 | 0x14000000 | BASE},
        {"DB2/LINUX 11, driver 11", DBMS_DB2 | DBMS_DB2_UDB, 11.1, 11, FNMAP_DB2_VARIANTS,
         0x20040 | 0x14000000 | 0x10000000000 | BASE},
        {"DB2/LINUX 11, driver 10", DBMS_DB2 | DBMS_DB2_UDB, 11.1, 10, FNMAP_DB2_VARIANTS,
         0x20040 | 0x14000000 | BASE},
        {"AS", DBMS_DB2 | DBMS_AS, 7, 7, FNMAP_DB2_VARIANTS, 0x20040 | 0x14000000 | BASE},
        {"Sybase", DBMS_SYBASE, 16, 16, 0, 0x4000081 | BASE},
        {"Oracle 8", DBMS_ORACLE, 8.1, 12, FNMAP_ORACLE, 0x2000000 | 0x4800000 | 0x2 | BASE},
        {"Oracle 19", DBMS_ORACLE | DBMS_DRIVER_SQORA32, 19, 19, FNMAP_ORACLE, 0x2000000 | 0x4800000 | BASE},
        {"MySQL", DBMS_MYSQL, 8, 8, 0, 0x4008000 | BASE},
        {"PostgreSQL", DBMS_POSTGRESQL, 15, 13.02, 0, 0x10000010 | 0x4000000 | BASE},
        {"SQLite and any other", 0, 3.39, 0.9998, 0, 0x10000010 | BASE},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the type is given, so every function mask is 0 and only the type and versions vary
        // between cases.
        set_masks({c.type});
        info_->dbms_version = c.dbms_version;
        info_->driver_version = c.driver_version;
        func_map* m = nullptr;
        ASSERT_EQ(build("", &m), 0);
        EXPECT_EQ(m->map_flags, c.flags);
        EXPECT_EQ(m->capabilities, c.caps);
        // Every DBMS gets the same limit of 255.
        EXPECT_EQ(m->fn_limit, 255);
        free_func_map(lib_);
    }
}

// ---- the real drivers ---------------------------------------------------------

// The function masks a real driver reports, read with plain ODBC calls.
bool driver_masks(const testenv::dsn_info& d, masks* out) {
    testenv::keep_odbc_installer_loaded();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Each step runs only while ok is still true, so the first failure skips the rest of the
    // chain.
    bool ok = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS &&
              SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) &&
              SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS;
    std::string text = d.connect_string();
    // SQL_DRIVER_NOPROMPT makes a connect string that lacks something fail instead of asking for
    // input.
    ok = ok && SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                                              0, nullptr, SQL_DRIVER_NOPROMPT));
    // Only SQL_CONVERT_INTEGER is read; set_masks spreads it over every numeric source type.
    const std::pair<SQLUSMALLINT, uint32_t*> asks[] = {{SQL_STRING_FUNCTIONS, &out->str},
                                                       {SQL_NUMERIC_FUNCTIONS, &out->num},
                                                       {SQL_TIMEDATE_FUNCTIONS, &out->td},
                                                       {SQL_CONVERT_TIMESTAMP, &out->cvt},
                                                       {SQL_CONVERT_FUNCTIONS, &out->convert_functions},
                                                       {SQL_CONVERT_INTEGER, &out->from_numbers}};
    // Once ok is false, SQLGetInfo is skipped but v, still 0, is stored, so every later mask reads
    // 0.
    for (auto [info, value] : asks) {
        SQLUINTEGER v = 0;
        ok = ok && SQL_SUCCEEDED(SQLGetInfo(dbc, info, &v, sizeof v, nullptr));
        *value = v;
    }
    // Handles are released in reverse order of allocation, and only those that were allocated.
    if (dbc) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ok;
}

std::string hex(uint32_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

TEST_F(FuncMap, PostgreSqlDriversPassDownWhatTheyReport) {
    for (testenv::source kind : {testenv::source::pg_ansi, testenv::source::pg_unicode}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        masks m;
        ASSERT_TRUE(driver_masks(d, &m));
        // driver_masks leaves the type 0, so the DBMS is set here to get PostgreSQL's header and
        // defaults.
        m.type = DBMS_POSTGRESQL;
        SCOPED_TRACE("STR " + hex(m.str) + " NUM " + hex(m.num) + " TD " + hex(m.td) + " CVT " + hex(m.cvt));
        set_masks(m);
        func_map* built_in = nullptr;
        ASSERT_EQ(build("", &built_in), 0);
        // psqlODBC reports every numeric and time-date function, and no REPLACE.
        EXPECT_EQ(built_in->row_count, 46);
        EXPECT_EQ(find_row(built_in, "TRANWRD"), nullptr);
        EXPECT_EQ(row_text(*find_row(built_in, "BYTE")), "{fn CHAR({fn CONVERT");
        EXPECT_NE(find_row(built_in, "LOG10"), nullptr);
        // This is the PostgreSQL header HeaderByDbms expects: 0x10000010 | 0x4000000 | 0x8000000.
        EXPECT_EQ(built_in->capabilities, uint64_t{0x1C000010});
        free_func_map(lib_);

        func_map* all = nullptr;
        ASSERT_EQ(build("SQL_FUNCTIONS=ALL", &all), 0);
        // 46 built-in rows plus the six that ALL adds, giving 52.
        EXPECT_EQ(all->row_count, 52);  // and the six of ALL but COMPRESS (no REPLACE)
        EXPECT_NE(find_row(all, "DATEPART"), nullptr);
        EXPECT_EQ(find_row(all, "COMPRESS"), nullptr);
        free_func_map(lib_);
    }
}

// MariaDB Connector/ODBC reports MOD but no CONVERT function (it answers
// {fn CONVERT(x,SQL_INTEGER)} with "Unknown data type"): MOD goes without it
// and BYTE stays with the host.
TEST_F(FuncMap, MariadbDriverGetsModWithoutConvert) {
    KST_REQUIRE_DSN(d, testenv::source::mariadb);
    masks m;
    ASSERT_TRUE(driver_masks(d, &m));
    // The driver must really report no CONVERT, otherwise the expectations below would not test
    // the case without it.
    EXPECT_EQ(m.convert_functions & FN_CVT_CONVERT, 0u);
    set_masks(m);
    func_map* built_in = nullptr;
    ASSERT_EQ(build("", &built_in), 0);
    ASSERT_NE(find_row(built_in, "MOD"), nullptr);
    // The text carries no inner conversion because CONVERT is not reported.
    EXPECT_EQ(row_text(*find_row(built_in, "MOD")), "{fn MOD");
    EXPECT_EQ(find_row(built_in, "BYTE"), nullptr);
}

TEST_F(FuncMap, SqliteReportsNoFunctionsAndGetsTheNineRows) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    masks m;
    ASSERT_TRUE(driver_masks(d, &m));
    EXPECT_EQ(m.str | m.num | m.td, 0u);
    set_masks(m);
    func_map* built_in = nullptr;
    ASSERT_EQ(build("", &built_in), 0);
    EXPECT_EQ(names_of(built_in), k_nine);
    // This is 0x10000010 | 0x8000000, the header every DBMS outside the listed ones gets.
    EXPECT_EQ(built_in->capabilities, uint64_t{0x18000010});
    free_func_map(lib_);

    // Its timestamp conversions (SQL_CVT_DATE and SQL_CVT_TIME) bring the two
    // conversion rows of ALL.
    func_map* all = nullptr;
    ASSERT_EQ(build("SQL_FUNCTIONS=ALL", &all), 0);
    // The conversion mask is printed on failure, since the two extra rows depend on it alone.
    EXPECT_EQ(names_of(all), std::string(k_nine) + " DATEPART TIMEPART") << "CVT " << hex(m.cvt);
}

// ---- external lists -------------------------------------------------------------

standin::data_set five_functions() {
    standin::data_set ds;
    // The flag marks a numeric column; the names are in mixed case, so matching column names
    // ignores case.
    ds.columns = {{"Function_Name"}, {"SQL_TEXT"}, {"FUNCTION_KIND", true}};
    // The rows test the edge cases: lowercase names, a name and text with trailing blanks, a
    // missing kind written ".", the aggregate kind 2, the complete kind 5, and a text that closes
    // its own escape.
    ds.rows = {
        {"nvl", "COALESCE", "4"},      {"MYUPPER  ", "{fn UCASE   ", "."}, {"median", "PERCENTILE_CONT", "2"},
        {"NOWTS", "CURRENT_TIMESTAMP", "5"}, {"MY_FN2", "{fn X()}", "4"},
    };
    return ds;
}

TEST_F(FuncMap, ExternalListsReplaceOrFollowTheBuiltInRows) {
    ASSERT_TRUE(standin::data_set_define("work", "funcs", five_functions()));
    standin::trace_switch(TRACE_DRIVER, true);
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    const char* const five = "NVL MYUPPER MEDIAN NOWTS MY_FN2";

    func_map* replaced = nullptr;
    ASSERT_EQ(build("SQL_FUNCTIONS=\"EXTERNAL_REPLACE=work.funcs\"", &replaced), 0);
    // The names come back uppercased ("nvl" becomes NVL, "median" becomes MEDIAN) and in the data
    // set's order.
    EXPECT_EQ(names_of(replaced), five);
    // A replacing list gets a block sized for exactly its own five rows.
    EXPECT_EQ(standin::block_size(lib_->pool, replaced), func_map_block_bytes(5));
    const func_map_row& upper = replaced->rows[1];
    EXPECT_EQ(row_text(upper), "{fn UCASE");  // trailing blanks are not part of the text
    EXPECT_EQ(upper.kind, FNKIND_ARGUMENTS);   // a missing kind
    EXPECT_EQ(upper.escape, 1);                // the escape is left open
    EXPECT_EQ(replaced->rows[2].kind, FNKIND_AGGREGATE);
    EXPECT_EQ(replaced->rows[3].kind, FNKIND_COMPLETE);
    EXPECT_EQ(replaced->rows[4].escape, 0);    // a complete escape
    // Rows from a list carry no function id.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(replaced->rows[i].function_id, 0);
    // Here the type is 0, so the header is the one for any other DBMS.
    EXPECT_EQ(replaced->capabilities, uint64_t{0x18000010});
    EXPECT_EQ(standin::trace_take(),
              (std::vector<std::string>{"External Function List trace:REPLACE with functions from INPUT dataset.",
                                        "SQLSRV: DBMS Function passthru' List loaded from EXTERNAL ZOR Dataset:WORK.FUNCS"}));
    free_func_map(lib_);

    // The string mask 0x40 adds LOWCASE to the nine rows, so the five listed rows follow ten
    // built-in ones.
    set_masks({0, 0x40});
    func_map* appended = nullptr;
    // The quotes allow blanks around '=', and the mixed-case libref and member are still accepted.
    ASSERT_EQ(build("SQL_FUNCTIONS=\"EXTERNAL_APPEND = Work.Funcs\"", &appended), 0);
    EXPECT_EQ(names_of(appended), std::string("LOWCASE ") + k_nine + " " + five);
    // Appending keeps the built-in room of 60 and adds room for the five listed rows.
    EXPECT_EQ(standin::block_size(lib_->pool, appended), func_map_block_bytes(5 + 60));
    EXPECT_EQ(standin::trace_take(),
              (std::vector<std::string>{"External Function List trace:APPEND functions from INPUT dataset.",
                                        "SQLSRV: DBMS Function passthru' List loaded from EXTERNAL ZOR Dataset:WORK.FUNCS"}));
    // Every data set opened for the lists has been closed again.
    EXPECT_EQ(standin::data_sets_open(), 0);
}

TEST_F(FuncMap, EmptyReplacingListGivesAnEmptyMap) {
    standin::data_set ds;
    ds.columns = {{"FUNCTION_NAME"}, {"SQL_TEXT"}};
    ASSERT_TRUE(standin::data_set_define("WORK", "NONE", ds));
    func_map* m = nullptr;
    ASSERT_EQ(build("SQL_FUNCTIONS=EXTERNAL_REPLACE=WORK.NONE", &m), 0);
    // The list has no rows and no FUNCTION_KIND column; the build still succeeds with zero rows
    // and keeps the limit.
    EXPECT_EQ(m->row_count, 0);
    EXPECT_EQ(m->fn_limit, 255);
}

TEST_F(FuncMap, ListFailuresLeaveNoMapAndNoLeak) {
    struct list_case {
        const char* label;
        std::vector<standin::data_set_column> columns;
        std::vector<std::string> bad_row;  // behind two good ones; empty: none
        int32_t status;
        std::vector<std::string> params;
    };
    const std::string long_text(FUNC_TEXT_BYTES + 1, 'x');
    const std::vector<standin::data_set_column> good = {{"FUNCTION_NAME"}, {"SQL_TEXT"}, {"FUNCTION_KIND", true}};
    // Each bad row comes after two good ones, so the message names row 3. The cases reject a name
    // with a blank, a blank name, a name of 33, a text one byte over FUNC_TEXT_BYTES, a line break
    // and kind 3.
    const list_case cases[] = {
        {"no data set", {}, {}, DV_FNLIST_NOTFOUND, {"WORK.F"}},
        {"no SQL_TEXT column", {{"FUNCTION_NAME"}, {"TEXT"}}, {}, DV_FNLIST_FORM, {"WORK.F", "SQL_TEXT"}},
        {"a numeric name column", {{"FUNCTION_NAME", true}, {"SQL_TEXT"}}, {}, DV_FNLIST_FORM, {"WORK.F", "FUNCTION_NAME"}},
        {"a blank in the name", good, {"MY FN", "F", "4"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
        {"an empty name", good, {"   ", "F", "4"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
        {"a name of 33", good, {std::string(33, 'N'), "F", "4"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
        {"a text of 53", good, {"F", long_text, "4"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
        {"a line break in the text", good, {"F", "A\nB", "4"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
        {"kind 3", good, {"F", "F", "3"}, DV_FNLIST_ROW, {"WORK.F", "3"}},
    };
    for (const char* mode : {"EXTERNAL_REPLACE", "EXTERNAL_APPEND"}) {
        for (const list_case& c : cases) {
            SCOPED_TRACE(std::string(mode) + ": " + c.label);
            // Removing first lets "no data set" find none, and keeps earlier cases from leaking
            // into later ones.
            standin::data_set_remove("WORK", "F");
            if (!c.columns.empty()) {
                standin::data_set ds;
                ds.columns = c.columns;
                if (!c.bad_row.empty()) ds.rows = {{"A", "A", "4"}, {"B", "B", "2"}, c.bad_row};
                ASSERT_TRUE(standin::data_set_define("WORK", "F", ds));
            }
            ASSERT_EQ(library(std::string("SQL_FUNCTIONS=") + mode + "=WORK.F"), 0);
            // The count is taken after the library is set up, so only allocations made by the
            // build are compared.
            const int64_t blocks = standin::blocks_outstanding();
            sql_functions_answer answer;
            ASSERT_EQ(read_sql_functions(lib_, &answer), 0);
            EXPECT_EQ(build_func_map(lib_, info_.get(), &answer), c.status);
            EXPECT_EQ(lib_->func_map, nullptr);
            EXPECT_EQ(standin::blocks_outstanding(), blocks);
            std::vector<std::string> params = standin::message_params();
            // Only the leading parameters named by the case are compared.
            if (params.size() > c.params.size()) params.resize(c.params.size());
            EXPECT_EQ(params, c.params);
            EXPECT_EQ(standin::data_sets_open(), 0);
        }
    }
    // None of the failures, in either mode, misused the pool.
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(FuncMap, AListChangedBetweenOpenAndReadIsNotRead) {
    ASSERT_TRUE(standin::data_set_define("WORK", "FUNCS", five_functions()));
    fnlist_record list{};
    // Opening records the row count, 5, which the read later checks against the data set.
    ASSERT_EQ(eng_fnlist_open("WORK", "FUNCS", nullptr, &list), 0);
    EXPECT_EQ(list.row_count, 5);
    standin::data_set shorter = five_functions();
    shorter.rows.pop_back();
    ASSERT_TRUE(standin::data_set_define("WORK", "FUNCS", shorter));
    func_map_row rows[5] = {};
    list.rows = rows;
    // The data set now has 4 rows, so the read is refused and writes nothing into rows.
    EXPECT_EQ(eng_fnlist_read(&list), DV_FNLIST_CHANGED);
    EXPECT_EQ(rows[0].host_name_len, 0);  // nothing written
    EXPECT_EQ(standin::data_sets_open(), 0);
    // A read without an open, or with nowhere to write, is refused.
    fnlist_record unopened{};
    unopened.rows = rows;
    EXPECT_EQ(eng_fnlist_read(&unopened), HOST_EBADARG);
    // A libref of ten characters is refused on open.
    EXPECT_EQ(eng_fnlist_open("TOOLONGLIB", "FUNCS", nullptr, &list), HOST_EBADARG);
}

// ---- how SQL_FUNCTIONS reads ------------------------------------------------------

TEST_F(FuncMap, SqlFunctionsAsDravelloReadsIt) {
    struct parse_case {
        const char* options;
        bool ok;
        int32_t kind;
        const char* libref;
        const char* member;
    };
    // Librefs and members come back uppercased. The quoted form accepts blanks around '=' and a
    // member of 32 characters (F_ and 30 digits). Failed forms leave the kind SQLFN_BUILTIN and
    // both names empty.
    const parse_case cases[] = {
        {"", true, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=ALL", true, SQLFN_ALL, "", ""},
        {"SQL_FUNCTIONS=all", true, SQLFN_ALL, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib.funcs", true, SQLFN_EXTERNAL_REPLACE, "LIB", "FUNCS"},
        {"SQL_FUNCTIONS=\"external_append = my_lib8.f_234567890123456789012345678901\"", true, SQLFN_EXTERNAL_APPEND,
         "MY_LIB8", "F_234567890123456789012345678901"},
        // Forms that pass the option's own check but name no list.
        {"SQL_FUNCTIONS=ALL.X", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_REPLACEX=a.b", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=a.", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=.b", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=1ab.c", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=a.b.c", false, SQLFN_BUILTIN, "", ""},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=a-b.c", false, SQLFN_BUILTIN, "", ""},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(library(c.options), 0);
        sql_functions_answer answer;
        const int32_t rc = read_sql_functions(lib_, &answer);
        EXPECT_EQ(rc == 0, c.ok);
        // The answer records the same status the call returned.
        EXPECT_EQ(answer.status, rc);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_STREQ(answer.libref, c.libref);
        EXPECT_STREQ(answer.member, c.member);
        // Whatever it answered, the map gets built, with the built-in rows when it named no list.
        if (c.kind == SQLFN_BUILTIN) {
            ASSERT_EQ(build_func_map(lib_, info_.get(), &answer), 0);
            EXPECT_EQ(names_of(map()), k_nine);
            free_func_map(lib_);
        }
    }
}

TEST_F(FuncMap, AnAnswerNamingAListIsNotUsedWhenItsStatusFailed) {
    ASSERT_EQ(library(""), 0);
    // The status says the parse failed, so the named list is ignored and the build gives the
    // built-in rows.
    sql_functions_answer answer{OPT_BADVALUE, SQLFN_EXTERNAL_REPLACE, "WORK", "NOPE"};
    ASSERT_EQ(build_func_map(lib_, info_.get(), &answer), 0);  // no data set was looked for
    EXPECT_EQ(names_of(map()), k_nine);
}

// ---- allocation, rebuild, malformed calls -------------------------------------

TEST_F(FuncMap, EveryFailingAllocationAnswersOutOfMemoryAndLeavesNothing) {
    ASSERT_TRUE(standin::data_set_define("WORK", "FUNCS", five_functions()));
    set_masks({DBMS_POSTGRESQL, ALL_MASKS, ALL_MASKS, ALL_MASKS, ALL_MASKS});
    // The four options reach the built-in, ALL, replacing and appending paths of the build.
    for (const char* options : {"", "SQL_FUNCTIONS=ALL", "SQL_FUNCTIONS=EXTERNAL_REPLACE=WORK.FUNCS",
                                "SQL_FUNCTIONS=EXTERNAL_APPEND=WORK.FUNCS"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(library(options), 0);
        sql_functions_answer answer;
        ASSERT_EQ(read_sql_functions(lib_, &answer), 0);
        const int64_t blocks = standin::blocks_outstanding();
        int failing = 0;
        // On pass n, the n-th allocation of the build fails; ASSERT_LT stops the loop after 99
        // passes.
        for (int64_t n = 1;; ++n) {
            ASSERT_LT(n, 100) << "the build never succeeded";
            // The difference in allocations made shows how many allocations this one build asked
            // for.
            const int64_t before = standin::allocations_made();
            standin::fail_allocation(n);
            const int32_t rc = build_func_map(lib_, info_.get(), &answer);
            const int64_t made = standin::allocations_made() - before;
            standin::fail_allocation(0);
            if (rc == 0) {
                // A success must have made fewer than n allocations, so the injected failure was
                // never reached.
                EXPECT_LT(made, n);
                EXPECT_GT(map()->row_count, 0);
                break;
            }
            ++failing;
            EXPECT_EQ(rc, X_ENOMEM) << "allocation " << n;
            EXPECT_EQ(lib_->func_map, nullptr);
            // A failed build must release every block it got before the failing allocation.
            EXPECT_EQ(standin::blocks_outstanding(), blocks) << "allocation " << n;
        }
        // At least the first allocation can fail, which shows the build allocates on every one of
        // these paths.
        EXPECT_GT(failing, 0);
        free_func_map(lib_);
        EXPECT_EQ(lib_->func_map, nullptr);
        EXPECT_EQ(standin::blocks_outstanding(), blocks);
        EXPECT_EQ(standin::data_sets_open(), 0);
    }
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(FuncMap, ARebuildReplacesTheMapAndFreeingTwiceIsHarmless) {
    ASSERT_EQ(library(""), 0);
    sql_functions_answer answer;
    read_sql_functions(lib_, &answer);
    const int64_t blocks = standin::blocks_outstanding();
    ASSERT_EQ(build_func_map(lib_, info_.get(), &answer), 0);
    // The second build replaces the first, and the block count rises by only one, so the first map
    // was released.
    ASSERT_EQ(build_func_map(lib_, info_.get(), &answer), 0);
    EXPECT_EQ(standin::blocks_outstanding(), blocks + 1);
    free_func_map(lib_);
    // The second free finds no map and leaves the count unchanged.
    free_func_map(lib_);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

TEST_F(FuncMap, MalformedCallsAndMissingServices) {
    ASSERT_EQ(library("SQL_FUNCTIONS=EXTERNAL_APPEND=WORK.FUNCS"), 0);
    sql_functions_answer answer;
    ASSERT_EQ(read_sql_functions(lib_, &answer), 0);
    EXPECT_EQ(build_func_map(lib_, nullptr, &answer), HOST_EBADARG);
    EXPECT_EQ(build_func_map(lib_, info_.get(), nullptr), HOST_EBADARG);
    EXPECT_EQ(build_func_map(nullptr, info_.get(), &answer), HOST_EBADARG);
    EXPECT_EQ(read_sql_functions(nullptr, &answer), HOST_EBADARG);
    // Even with a null library, the answer is written as naming no list.
    EXPECT_EQ(answer.kind, SQLFN_BUILTIN);

    // An engine whose DRAVELLO has no list services: the list cannot be had.
    ASSERT_EQ(read_sql_functions(lib_, &answer), 0);
    // With no open service, an answer naming a list gets X_ENOSUP and no map.
    vector_->set_slot(SLOT_ENG_FNLIST_OPEN, nullptr);
    EXPECT_EQ(build_func_map(lib_, info_.get(), &answer), X_ENOSUP);
    EXPECT_EQ(lib_->func_map, nullptr);
    vector_->set_slot(SLOT_ENG_PARSE_SQL_FUNCTIONS, nullptr);
    // With no parse service, read_sql_functions gives X_ENOSUP and an answer naming no list, so
    // the build falls back to the nine rows.
    EXPECT_EQ(read_sql_functions(lib_, &answer), X_ENOSUP);
    ASSERT_EQ(build_func_map(lib_, info_.get(), &answer), 0);
    EXPECT_EQ(names_of(map()), k_nine);
}

}  // namespace
