// The driver's two option tables as the user and DRAVELLO see them: every
// option's names, keywords, value type, flags and message numbers, and what
// each entry holds after empty option text was parsed and defaulted. The
// expectations are written out here independently of the tables' rows.
#include <cctype>
#include <sstream>

#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

// ---- shape ---------------------------------------------------------------

struct shape {
    // This is the entry index that the row is checked against. The rows list the indexes in order.
    int entry;
    const char* names;     // blank-separated, primary first
    const char* keywords;  // blank-separated
    // The value-type code is compared as is. The parse test feeds -1 a yes, -2 and 4 a number, and
    // every other type text.
    int32_t type;
    // The flags are compared bit for bit with the built entry.
    uint32_t flags;
    // True expects the entry's credential field to equal 4, and false expects 0.
    bool credential;
    // This is the base message number. The entry must hold it, plus one and plus two, or three
    // zeros when it is 0.
    int32_t msg;
};

// There are 79 LIBNAME rows in entry order. Entry 28 has no names, so joined returns an empty
// string for it. Only entries 0, 1, 48 and 49 are credentials.
constexpr shape k_libname_shape[] = {
    {0, "UID USER", "", 3, 0x20001, true, 1184903},
    {1, "PWD PASSWORD PW PASS USING", "", 3, 0x20021, true, 1184843},
    {2, "DB DATASRC DS DSN DATABASE", "", 3, 0x20001, false, 1184804},
    {3, "READ_ISOLATION_LEVEL RIL", "RU RC RR S V", 2, 0x40, false, 1184864},
    {4, "UPDATE_ISOLATION_LEVEL UIL", "RC RR S V", 2, 0x40, false, 1184891},
    {5, "TYPE", "ACCESS EXCEL", 2, 0x20040, false, 0},
    {6, "VERSION VER", "2007 2003 2002 2000 97 95 5", 2, 0x20040, false, 0},
    {7, "GETNAMES HEADER HDR", "", -1, 0x20001, false, 0},
    {8, "AUTOCOMMIT", "", -1, 0x20001, false, 1184744},
    {9, "READBUFF ROWSET ROWSET_SIZE", "", 4, 0x20001, false, 1184870},
    {10, "SCHEMA OWNER", "", 2, 0x1, false, 1184873},
    {11, "QUALIFIER", "", 2, 0x1, false, 1184855},
    {12, "STRINGDATES STRDATES", "", -1, 0x20001, false, 1184882},
    {13, "NOPROMPT CONNECTSTR CONNECT_STRING", "", 3, 0x20020, false, 1184840},
    {14, "COMPLETE", "", 3, 0x20020, false, 1184795},
    {15, "PROMPT", "", 3, 0x20020, false, 1184852},
    {16, "REQUIRED", "", 3, 0x20020, false, 1184867},
    {17, "QUERY_TIMEOUT TIMEOUT", "", -2, 0x20001, false, 1184858},
    {18, "TRACE", "", -1, 0x20001, false, 1184885},
    {19, "TRACEFILE", "", 3, 0x20001, false, 1184888},
    {20, "UPDATE_MULT_ROWS", "", -1, 0x1, false, 1184894},
    {21, "DELETE_MULT_ROWS", "", -1, 0x1, false, 1184819},
    {22, "QUOTE_CHAR", "", 2, 0x1, false, 1184861},
    {23, "CURSOR_TYPE CURSOR", "STATIC KEYSET_DRIVEN FORWARD_ONLY DYNAMIC", 2, 0x20040, false, 1184798},
    {24, "KEYSET_SIZE KEYSET", "", -2, 0x1, false, 1184834},
    {25, "USE_ODBC_CL", "", -1, 0x20001, false, 1184900},
    {26, "BULKLOAD BCP", "", -1, 0x1, false, 1184786},
    {27, "BL_LOG BCP_ERRORFILE", "", 2, 0x1, false, 1184765},
    {28, "", "", 2, 0x1, false, 0},
    {29, "INSERT_SQL", "", -1, 0x1, false, 1184828},
    {30, "UPDATE_SQL", "", -1, 0x1, false, 1184897},
    {31, "INSERTBUFF", "", -2, 0x1, false, 1184831},
    {32, "BL_OPTIONS BCP_OPTIONS", "", 2, 0x1, false, 1184771},
    {33, "IN CREATE_IN", "", 2, 0x1, false, 0},
    {34, "DUMMY_CONNECT", "", -1, 0x20001, false, 0},
    {35, "SQL_FUNCTIONS", "", 2, 0x1, false, 1184879},
    {36, "SERVER", "", 3, 0x20001, false, 0},
    {37, "PORT SERVICE SERVICE_NAME", "", 2, 0x20001, false, 0},
    {38, "PATH", "", 3, 0x20001, false, 0},
    {39, "DBSYSFILE SYSTEMDB", "", 2, 0x20001, false, 0},
    {40, "SCAN_TEXTSIZE SCAN_TEXT SCANTEXT", "", -1, 0x20001, false, 0},
    {41, "SCAN_TIMETYPE SCAN_TIME SCANTIME", "", -1, 0x20001, false, 0},
    {42, "USE_DATE USE_DATETYPE USEDATE", "", -1, 0x1, false, 0},
    {43, "IGNORE_READ_ONLY_COLUMNS IGNORE_READONLY", "", -1, 0x1, false, 1184825},
    {44, "LOGIN_TIMEOUT", "", -2, 0x20001, false, 1184837},
    {45, "UNICODE UNICODE_CONNECTION", "", -1, 0x20001, false, 0},
    {46, "FETCH_IDENTITY", "", -1, 0x1, false, 0},
    {47, "MSENGINE MSDE", "JET ACE", 2, 0x20040, false, 0},
    {48, "SERVERUSER SERVERUID", "", 3, 0x20001, true, 0},
    {49, "SERVERPASS SERVERPASSWORD SERVERPW SERVERPWD", "", 3, 0x20021, true, 0},
    {50, "SSPI", "", -1, 0x20001, false, 0},
    {51, "DBSERVER_MAX_BYTES DB_MAX_BYTES", "", -2, 0x20001, false, 0},
    {52, "DBCLIENT_MAX_BYTES CLIENT_MAX_BYTES", "", -2, 0x20001, false, 0},
    {53, "DATETIME2 MSSS_DATETIME2", "", -1, 0x20001, false, 1210876},
    {54, "PROGRAM_NAME CORRELATION_ID APP_NAME APPLICATION_NAME", "", 2, 0x20001, false, 0},
    {55, "WARN_BIGINT BIGINT_WARN", "", -1, 0x20001, false, 1184906},
    {56, "PRESERVE_USER", "", -1, 0x20001, false, 0},
    {57, "BL_RECOVERABLE", "", -1, 0x1, false, 0},
    {58, "PRESERVE_GUID", "", -1, 0x20001, false, 1210882},
    {59, "BL_DEFAULT_DIR", "", 2, 0x1, false, 1210966},
    {60, "BL_DELETE_DATAFILE", "", -1, 0x1, false, 1184756},
    {61, "BL_DELIMITER", "", 2, 0x1, false, 1184759},
    {62, "BL_USE_ESCAPE", "", -1, 0x1, false, 1210969},
    {63, "BL_COMPRESS", "", -1, 0x1, false, 1210972},
    {64, "BL_ACCOUNTNAME", "", 2, 0x1, false, 1210978},
    {65, "BL_DNSSUFFIX", "", 2, 0x1, false, 1210981},
    {66, "BL_FILESYSTEM", "", 2, 0x1, false, 1210984},
    {67, "BL_APPLICATIONID", "", 2, 0x1, false, 1210987},
    {68, "BL_RESOURCE", "", 2, 0x1, false, 1210990},
    {69, "BL_SCOPE", "", 2, 0x1, false, 1210993},
    {70, "BL_FOLDER", "", 2, 0x1, false, 1210996},
    {71, "BL_TIMEOUT", "", -2, 0x1, false, 1210999},
    {72, "BL_IDENTITY", "", 2, 0x1, false, 1211002},
    {73, "BL_SECRET", "", 2, 0x20, false, 1211005},
    {74, "BL_USE_LOG", "", -1, 0x1, false, 1211008},
    {75, "BL_MAXERRORS", "", 4, 0x1, false, 1211011},
    {76, "PRESERVE_COMMENTS", "", -1, 0x20001, false, 0},
    {77, "USE_SP_TABLES", "", -1, 0x1, false, 0},
    {78, "SCAN_STRINGS SCANSTRINGS SCAN_STRING_COLUMNS SCANSTRINGCOLUMNS", "", -1, 0x1, false, 0},
};

// There are 61 data-set rows in entry order. Several share names and message numbers with a
// LIBNAME row.
constexpr shape k_dataset_shape[] = {
    {0, "SCHEMA", "", 2, 0x8000, false, 1184873},
    {1, "DBCOLS DBCOLUMNS", "", 2, 0x1, false, 1184810},
    {2, "READ_ISOLATION_LEVEL RIL", "RU RC RR S V", 2, 0x40, false, 1184864},
    {3, "UPDATE_ISOLATION_LEVEL UIL", "RC RR S V", 2, 0x40, false, 1184891},
    {4, "QUERY_TIMEOUT", "", -2, 0x1, false, 1184858},
    {5, "READBUFF ROWSET ROWSET_SIZE", "", 4, 0x1, false, 1184870},
    {6, "QUALIFIER", "", 2, 0x8000, false, 1184855},
    {7, "CURSOR_TYPE CURSOR", "STATIC KEYSET_DRIVEN FORWARD_ONLY DYNAMIC", 2, 0x40, false, 1184798},
    {8, "KEYSET_SIZE KEYSET", "", -2, 0x1, false, 1184834},
    {9, "DBZORTYPE", "", 2, 0x6, false, 1184813},
    {10, "INSERT_SQL", "", -1, 0x1, false, 1184828},
    {11, "UPDATE_SQL", "", -1, 0x1, false, 1184897},
    {12, "BULKLOAD BCP", "", -1, 0x1, false, 0},
    {13, "BL_DATAFILE", "", 2, 0x1, false, 1184750},
    {14, "BL_DELETE_DATAFILE", "", -1, 0x1, false, 1184756},
    {15, "BL_LOG BCP_ERRORFILE", "", 2, 0x1, false, 1184765},
    {16, "BL_MODIFIED_BY BL_OPTIONS BCP_OPTIONS", "", 2, 0x1, false, 1184771},
    {17, "BL_CODEPAGE", "", -2, 0x1, false, 1210903},
    {18, "BL_REMOTE_FILE", "", 2, 0x1, false, 1210912},
    {19, "BL_WARNING_COUNT", "", -2, 0x1, false, 1210906},
    {20, "BL_SERVER_DATAFILE", "", 2, 0x1, false, 1210909},
    {21, "BL_CONFIRM_LOAD", "", -1, 0x1, false, 1210900},
    {22, "INSERTBUFF", "", -2, 0x1, false, 1184831},
    {23, "IN CREATE_IN", "", 2, 0x1, false, 0},
    {24, "DBNODES", "", 4, 0x2, false, 1210918},
    {25, "BL_METHOD", "IMPORT LOAD CLILOAD", 2, 0x40, false, 1210915},
    {26, "BL_INDEXING_MODE", "", 2, 0x1, false, 1210921},
    {27, "BL_COPY_LOCATION", "", 2, 0x1, false, 1210924},
    {28, "BL_RECOVERABLE", "", -1, 0x1, false, 1210927},
    {29, "BL_LOAD_REPLACE", "", -1, 0x1, false, 1210930},
    {30, "IGNORE_READ_ONLY_COLUMNS IGNORE_READONLY", "", -1, 0x1, false, 1184825},
    {31, "BL_EXCEPTION_TABLE BL_EXCEPTION", "", 2, 0x1, false, 1210933},
    {32, "BL_ALLOW_READ_ACCESS", "", -1, 0x1, false, 1210936},
    {33, "BL_DATABUFFERSIZE BL_DATA_BUFFER_SIZE", "", 4, 0x1, false, 1210939},
    {34, "BL_DISKPARALLELISM BL_DISK_PARALLELISM", "", 4, 0x1, false, 1210942},
    {35, "BL_CPUPARALLELISM BL_CPU_PARALLELISM", "", 4, 0x1, false, 1210945},
    {36, "BL_USE_PIPE", "", -1, 0x1, false, 1184777},
    {37, "BL_DELIMITER", "", 2, 0x1, false, 1184759},
    {38, "BL_ALLOW_WRITE_ACCESS", "", -1, 0x1, false, 1210948},
    {39, "FETCH_IDENTITY", "", -1, 0x1, false, 1210951},
    {40, "BL_PORT_MIN BL_PORTMIN", "", -2, 0x1, false, 1210954},
    {41, "BL_PORT_MAX BL_PORTMAX", "", -2, 0x1, false, 1210957},
    {42, "DATETIME2 MSSS_DATETIME2", "", -1, 0x1, false, 1210876},
    {43, "CHAR_AS_BINARY", "", -1, 0x1, false, 1210960},
    {44, "BL_DEFAULT_DIR", "", 2, 0x1, false, 1210966},
    {45, "BL_USE_ESCAPE", "", -1, 0x1, false, 1210969},
    {46, "BL_COMPRESS", "", -1, 0x1, false, 1210972},
    {47, "BL_NUM_DATAFILES BL_NUM_DATA_FILES", "", -2, 0x1, false, 1210975},
    {48, "BL_ACCOUNTNAME", "", 2, 0x1, false, 1210978},
    {49, "BL_DNSSUFFIX", "", 2, 0x1, false, 1210981},
    {50, "BL_FILESYSTEM", "", 2, 0x1, false, 1210984},
    {51, "BL_APPLICATIONID", "", 2, 0x1, false, 1210987},
    {52, "BL_RESOURCE", "", 2, 0x1, false, 1210990},
    {53, "BL_SCOPE", "", 2, 0x1, false, 1210993},
    {54, "BL_FOLDER", "", 2, 0x1, false, 1210996},
    {55, "BL_TIMEOUT", "", -2, 0x1, false, 1210999},
    {56, "BL_IDENTITY", "", 2, 0x1, false, 1211002},
    {57, "BL_SECRET", "", 2, 0x21, false, 1211005},
    {58, "BL_USE_LOG", "", -1, 0x1, false, 1211008},
    {59, "BL_MAXERRORS", "", 4, 0x1, false, 1211011},
    {60, "SCAN_STRINGS SCANSTRINGS SCAN_STRING_COLUMNS SCANSTRINGCOLUMNS", "", -1, 0x1, false, 0},
};

// Words are joined with single blanks. A null word prints as "(null)", so a hole in a names array
// shows up in the comparison instead of crashing, and a count of 0 yields "".
std::string joined(const char* const* words, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += words[i] ? words[i] : "(null)";
    }
    return out;
}

// The count is asserted first, so every table[s.entry] lookup stays inside the built table. The
// fields a parse would set must still be zero.
template <int N>
void expect_shapes(const optentry* table, int count, const shape (&expected)[N]) {
    ASSERT_EQ(count, N);
    for (const shape& s : expected) {
        SCOPED_TRACE("entry " + std::to_string(s.entry));
        const optentry& e = table[s.entry];
        EXPECT_EQ(joined(e.names, e.name_count), s.names);
        EXPECT_EQ(joined(e.keywords, e.keyword_count), s.keywords);
        EXPECT_EQ(e.value_type, s.type);
        EXPECT_EQ(e.flags, s.flags);
        EXPECT_EQ(e.credential, s.credential ? 4 : 0);
        const int32_t m = s.msg;
        EXPECT_EQ(e.msg[0], m);
        // For example, msg 1184864 expects 1184865 and 1184866 in the next two slots.
        EXPECT_EQ(e.msg[1], m ? m + 1 : 0);
        EXPECT_EQ(e.msg[2], m ? m + 2 : 0);
        EXPECT_EQ(e.present, 0);
        EXPECT_EQ(e.given, 0);
        EXPECT_EQ(e.parser_mark56, 0);
    }
}

using OptionTables = options_host;

// The empty library parse is there only to supply a pool. The tables are then built again into it,
// so the checks see them before any defaulting.
TEST_F(OptionTables, EveryOptionHasItsNamesKeywordsTypeFlagsAndMessages) {
    conn_block* conn = nullptr;
    ASSERT_EQ(library("", 0, &conn), 0);
    // Fresh builds, before any defaulting touched them.
    optpair fresh_lib{};
    fresh_lib.pool = conn->pool;
    ASSERT_EQ(build_libname_opts(&fresh_lib), 0);
    // The literal counts pin the table sizes independently of the shape arrays, which
    // expect_shapes compares separately.
    EXPECT_EQ(fresh_lib.driver_count, 79);
    expect_shapes(fresh_lib.driver_table, fresh_lib.driver_count, k_libname_shape);

    optpair fresh_ds{};
    fresh_ds.pool = conn->pool;
    ASSERT_EQ(build_dataset_opts(&fresh_ds), 0);
    EXPECT_EQ(fresh_ds.driver_count, 61);
    expect_shapes(fresh_ds.driver_table, fresh_ds.driver_count, k_dataset_shape);
}

// Every name and alias, in any case, reaches its entry through the parser.
TEST_F(OptionTables, EveryNameAndAliasReachesItsEntry) {
    // A keyword list yields its first keyword, for example "RU RC RR S V" gives "RU". Type -1 gets
    // yes, types 4 and -2 get 7, and anything else gets x.
    auto value_for = [](int32_t type, const char* keywords) -> std::string {
        if (keywords[0]) return std::string(keywords, std::strcspn(keywords, " "));
        if (type == -1) return "yes";
        if (type == 4 || type == -2) return "7";
        return "x";
    };
    // An option given per column takes (column=value ...) pairs.
    auto value_of = [&](const std::string& name, int32_t type, const char* keywords) -> std::string {
        // DBZORTYPE is the only per-column option here, so it is given one (column=value) pair.
        return name == "DBZORTYPE" ? "(c=x)" : value_for(type, keywords);
    };
    auto check = [&](const shape* rows, int count, optpair* pair) {
        for (int i = 0; i < count; ++i) {
            std::istringstream names(rows[i].names);
            for (std::string name; names >> name;) {
                std::string lower = name;
                // Names are sent in lower case to show that lookup ignores case.
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const std::string value = value_of(name, rows[i].type, rows[i].keywords);
                option_parse_request request{};
                // Starting at -1 proves that the parser itself stored the matched index.
                request.option_index = -1;
                request.name = lower.data();
                request.name_length = static_cast<int32_t>(lower.size());
                request.value = value.data();
                request.value_length = static_cast<int32_t>(value.size());
                request.value_given = 1;
                // The request carries the fixture's vector and the freshly built table, so lookup
                // runs against the driver table alone.
                request.vector = vector_.get();
                request.table = pair->driver_table;
                request.entry_count = pair->driver_count;
                EXPECT_EQ(eng_parse_options(&request, pair->pool), 0) << name;
                EXPECT_EQ(request.option_index, rows[i].entry) << name;
            }
        }
    };
    // The library parse gives lib_ a pool for the fresh builds below.
    ASSERT_EQ(library(""), 0);
    optpair lib_pair{};
    lib_pair.pool = lib_->pool;
    ASSERT_EQ(build_libname_opts(&lib_pair), 0);
    check(k_libname_shape, 79, &lib_pair);
    optpair ds_pair{};
    ds_pair.pool = lib_->pool;
    ASSERT_EQ(build_dataset_opts(&ds_pair), 0);
    check(k_dataset_shape, 61, &ds_pair);
}

// ---- defaults ------------------------------------------------------------

// The value an entry holds after empty option text: a text, an integer, or
// an empty value record.
struct expected_default {
    int entry;
    const char* text;  // null: no text
    // With no text, the value's length word must equal this, for example 60 for entry 71.
    int32_t number;    // the length word when text is null
    // Maps to default_mark, which is 1 when true.
    bool defaulted;
    // Maps to present, which is 1 when true. It also decides whether the value's owner must be the
    // pool or null.
    bool present;
};

// EMPTY marks rows whose zero length stands for an empty record. The other null-text rows carry
// real numbers, such as 0 for entry 9, 1 for entry 31 and 60 for entry 71.
constexpr int32_t EMPTY = 0;
constexpr bool D = true, ND = false, P = true, NP = false;

// Entries marked ND, such as 13 to 16, keep no default mark after empty text.
constexpr expected_default k_libname_defaults[] = {
    {0, nullptr, EMPTY, D, NP},    {1, nullptr, EMPTY, D, NP},    {2, nullptr, EMPTY, D, NP},
    {3, "RC", 0, D, NP},           {4, "RC", 0, D, NP},           {5, nullptr, EMPTY, D, NP},
    {6, nullptr, EMPTY, D, NP},    {7, nullptr, EMPTY, D, NP},    {8, "NO", 0, D, NP},
    {9, nullptr, 0, D, P},         {10, "", 0, D, NP},            {11, "", 0, D, NP},
    {12, "NO", 0, D, NP},          {13, nullptr, EMPTY, ND, NP},  {14, nullptr, EMPTY, ND, NP},
    {15, nullptr, EMPTY, ND, NP},  {16, nullptr, EMPTY, ND, NP},  {17, nullptr, EMPTY, D, NP},
    {18, "NO", 0, D, NP},          {19, nullptr, EMPTY, D, NP},   {20, "NO", 0, D, NP},
    {21, "NO", 0, D, NP},          {22, nullptr, EMPTY, D, NP},   {23, nullptr, EMPTY, D, NP},
    {24, nullptr, 0, D, NP},       {25, "NO", 0, D, NP},          {26, "NO", 0, D, NP},
    {27, nullptr, EMPTY, D, NP},   {28, nullptr, EMPTY, D, NP},   {29, "YES", 0, D, P},
    {30, "YES", 0, D, P},          {31, nullptr, 1, D, NP},       {32, nullptr, EMPTY, D, NP},
    {33, nullptr, EMPTY, D, NP},   {34, "NO", 0, D, NP},          {35, nullptr, EMPTY, D, NP},
    {36, nullptr, EMPTY, D, NP},   {37, "9621", 0, D, NP},        {38, nullptr, EMPTY, D, NP},
    {39, nullptr, EMPTY, D, NP},   {40, "YES", 0, D, P},          {41, "NO", 0, D, P},
    {42, nullptr, EMPTY, ND, NP},  {43, "NO", 0, D, NP},          {44, nullptr, EMPTY, D, NP},
    {45, nullptr, EMPTY, D, NP},   {46, "NO", 0, D, NP},          {47, "ACE", 0, D, NP},
    {48, nullptr, EMPTY, D, NP},   {49, nullptr, EMPTY, D, NP},   {50, nullptr, EMPTY, D, NP},
    {51, nullptr, EMPTY, ND, NP},  {52, nullptr, EMPTY, ND, NP},  {53, "NO", 0, D, NP},
    {54, nullptr, EMPTY, D, NP},   {55, "NO", 0, D, NP},          {56, "NO", 0, D, NP},
    {57, "NO", 0, D, NP},          {58, "YES", 0, D, P},          {59, nullptr, EMPTY, D, NP},
    {60, "YES", 0, D, P},          {61, nullptr, EMPTY, D, NP},   {62, nullptr, EMPTY, D, NP},
    {63, "NO", 0, D, NP},          {64, nullptr, EMPTY, ND, NP},  {65, "dfs.core.windows.net", 0, D, P},
    {66, nullptr, EMPTY, ND, NP},  {67, nullptr, EMPTY, ND, NP},  {68, "https://storage.azure.com", 0, D, P},
    {69, "https://storage.azure.com/.default", 0, D, P},          {70, nullptr, EMPTY, ND, NP},
    {71, nullptr, 60, D, P},       {72, nullptr, EMPTY, ND, NP},  {73, nullptr, EMPTY, ND, NP},
    {74, nullptr, EMPTY, D, NP},   {75, nullptr, EMPTY, D, NP},   {76, "NO", 0, D, NP},
    {77, nullptr, EMPTY, D, NP},   {78, "NO", 0, D, NP},
};

// Only entries 12, 14, 28, 29, 32, 36, 38, 39 and 43 are present after empty text, and each of
// them holds YES or NO.
constexpr expected_default k_dataset_defaults[] = {
    {0, nullptr, EMPTY, D, NP},   {1, nullptr, EMPTY, D, NP},   {2, "RC", 0, D, NP},          {3, "RC", 0, D, NP},
    {4, nullptr, EMPTY, D, NP},   {5, nullptr, EMPTY, D, NP},   {6, nullptr, EMPTY, D, NP},   {7, nullptr, EMPTY, D, NP},
    {8, nullptr, EMPTY, D, NP},   {9, nullptr, EMPTY, D, NP},   {10, nullptr, EMPTY, D, NP},  {11, nullptr, EMPTY, D, NP},
    {12, "NO", 0, D, P},          {13, nullptr, EMPTY, D, NP},  {14, "YES", 0, D, P},         {15, nullptr, EMPTY, D, NP},
    {16, nullptr, EMPTY, D, NP},  {17, nullptr, EMPTY, D, NP},  {18, nullptr, EMPTY, D, NP},  {19, nullptr, EMPTY, D, NP},
    {20, nullptr, EMPTY, D, NP},  {21, nullptr, EMPTY, D, NP},  {22, nullptr, EMPTY, D, NP},  {23, nullptr, EMPTY, D, NP},
    {24, nullptr, EMPTY, D, NP},  {25, nullptr, EMPTY, D, NP},  {26, nullptr, EMPTY, D, NP},  {27, nullptr, EMPTY, D, NP},
    {28, "NO", 0, D, P},          {29, "NO", 0, D, P},          {30, nullptr, EMPTY, D, NP},  {31, nullptr, EMPTY, D, NP},
    {32, "NO", 0, D, P},          {33, nullptr, EMPTY, D, NP},  {34, nullptr, EMPTY, D, NP},  {35, nullptr, EMPTY, D, NP},
    {36, "YES", 0, D, P},         {37, nullptr, EMPTY, D, NP},  {38, "NO", 0, D, P},          {39, "NO", 0, D, P},
    {40, nullptr, EMPTY, D, NP},  {41, nullptr, EMPTY, D, NP},  {42, nullptr, EMPTY, D, NP},  {43, "NO", 0, D, P},
    {44, nullptr, EMPTY, D, NP},  {45, nullptr, EMPTY, D, NP},  {46, nullptr, EMPTY, D, NP},  {47, nullptr, EMPTY, D, NP},
    {48, nullptr, EMPTY, D, NP},  {49, nullptr, EMPTY, D, NP},  {50, nullptr, EMPTY, D, NP},  {51, nullptr, EMPTY, D, NP},
    {52, nullptr, EMPTY, D, NP},  {53, nullptr, EMPTY, D, NP},  {54, nullptr, EMPTY, D, NP},  {55, nullptr, EMPTY, D, NP},
    {56, nullptr, EMPTY, D, NP},  {57, nullptr, EMPTY, D, NP},  {58, nullptr, EMPTY, D, NP},  {59, nullptr, EMPTY, D, NP},
    {60, nullptr, EMPTY, D, NP},
};

// This walks only the expected rows and does not recount the table. The value must have a null
// last link.
template <int N>
void expect_defaults(const optentry* table, host_pool* pool, const expected_default (&expected)[N]) {
    for (const expected_default& x : expected) {
        SCOPED_TRACE("entry " + std::to_string(x.entry));
        const optentry& e = table[x.entry];
        ASSERT_NE(e.value, nullptr) << "every entry has a value record after the defaulting";
        EXPECT_EQ(e.value->last, nullptr);
        EXPECT_EQ(e.default_mark, x.defaulted ? 1 : 0);
        EXPECT_EQ(e.present, x.present ? 1 : 0);
        EXPECT_EQ(e.given, 0);
        if (x.text) {
            ASSERT_NE(e.value->value.text, nullptr);
            EXPECT_EQ(text_of(e), x.text);
            // Texts must end with a NUL right at their length.
            EXPECT_EQ(e.value->value.text[e.value->value.length], 0);
            // Present entries must own their text in the pool, and the others must have no owner.
            EXPECT_EQ(e.value->value.owner, x.present ? pool : nullptr);
        } else {
            EXPECT_EQ(e.value->value.text, nullptr);
            EXPECT_EQ(e.value->value.length, x.number);
        }
    }
}

TEST_F(OptionTables, EmptyLibnameTextLeavesEveryEntryWithItsDefault) {
    ASSERT_EQ(library(""), 0);
    expect_defaults(lib_->libname_opts.driver_table, lib_->pool, k_libname_defaults);
    // The isolation levels, PORT and MSENGINE also have their DBMS copy; the
    // empty SCHEMA and QUALIFIER texts have room for 20 bytes.
    for (int entry : {LIB_READ_ISOLATION_LEVEL, LIB_UPDATE_ISOLATION_LEVEL, LIB_PORT, LIB_MSENGINE})
        EXPECT_EQ(dbms_text_of(lib(entry)), text_of(lib(entry))) << entry;
    // AUTOCOMMIT defaults to NO but has an empty DBMS copy.
    EXPECT_EQ(dbms_text_of(lib(LIB_AUTOCOMMIT)), "");
    // SCHEMA and QUALIFIER hold an empty text, yet must have room for 20 bytes.
    EXPECT_EQ(lib(LIB_SCHEMA).value->value.capacity, 20);
    EXPECT_EQ(lib(LIB_QUALIFIER).value->value.capacity, 20);
}

TEST_F(OptionTables, EmptyDatasetTextLeavesEveryEntryWithItsDefault) {
    ASSERT_EQ(dataset(""), 0);
    expect_defaults(ds_->dataset_opts.driver_table, ds_->pool, k_dataset_defaults);
    EXPECT_EQ(dbms_text_of(ds(DS_READ_ISOLATION_LEVEL)), "RC");
    EXPECT_EQ(dbms_text_of(ds(DS_UPDATE_ISOLATION_LEVEL)), "RC");
}

// A given option must not be overwritten by the defaulting. AUTOCOMMIT keeps default_mark 0 and
// given 1, yes is stored as YES, 250 lands in the length word, and dbo keeps its case.
TEST_F(OptionTables, GivenOptionsKeepTheirValueThroughTheDefaulting) {
    ASSERT_EQ(library("autocommit=yes readbuff=250 schema=dbo"), 0);
    EXPECT_EQ(text_of(lib(LIB_AUTOCOMMIT)), "YES");
    EXPECT_EQ(lib(LIB_AUTOCOMMIT).default_mark, 0);
    EXPECT_EQ(lib(LIB_AUTOCOMMIT).given, 1);
    EXPECT_EQ(lib(LIB_READBUFF).value->value.length, 250);
    EXPECT_EQ(text_of(lib(LIB_SCHEMA)), "dbo");
    EXPECT_EQ(lib(LIB_SCHEMA).present, 1);
}

// The LIBNAME entry of each data-set option that exists at both levels.
TEST_F(OptionTables, DatasetRowsNameTheLibnameEntryOfTheSameOption) {
    // The pairs are (data-set entry, LIBNAME entry) in ascending data-set order, for example {5,
    // 9} for READBUFF.
    const std::vector<std::pair<int, int>> expected = {
        {0, 10},  {2, 3},   {3, 4},   {4, 17},  {5, 9},   {6, 11},  {7, 23},  {8, 24},  {10, 29},
        {11, 30}, {12, 26}, {14, 60}, {15, 27}, {22, 31}, {23, 33}, {28, 57}, {30, 43}, {37, 61},
        {39, 46}, {42, 53}, {44, 59}, {45, 62}, {46, 63}, {48, 64}, {49, 65}, {50, 66}, {51, 67},
        {52, 68}, {53, 69}, {54, 70}, {55, 71}, {56, 72}, {57, 73}, {58, 74}, {59, 75}, {60, 78},
    };
    const option_row* ds_rows = dataset_rows();
    const option_row* lib_rows = libname_rows();
    std::vector<std::pair<int, int>> linked;
    for (int i = 0; i < DATASET_OPTION_COUNT; ++i) {
        // A negative libname_entry means the option exists only at the data-set level.
        const int l = ds_rows[i].libname_entry;
        if (l < 0) continue;
        linked.emplace_back(i, l);
        // A linked pair must share its primary name.
        EXPECT_STREQ(ds_rows[i].names[0], lib_rows[l].names[0]) << i;
    }
    // Comparing whole vectors checks both order and completeness, so a link that is gained or lost
    // fails.
    EXPECT_EQ(linked, expected);
}

// DRAVELLO's own names are looked at first: none may hide a driver option.
TEST_F(OptionTables, DravelloNamesDoNotHideDriverOptions) {
    ASSERT_EQ(library(""), 0);
    ASSERT_EQ(dataset(""), 0);
    auto check = [](const optpair& pair) {
        for (int d = 0; d < pair.dravello_count; ++d) {
            const optentry& own = pair.dravello_table[d];
            for (int n = 0; n < own.name_count; ++n)
                EXPECT_EQ(find_option(pair.driver_table, pair.driver_count, own.names[n],
                                      static_cast<int32_t>(std::strlen(own.names[n]))),
                          -1)
                    << own.names[n];
        }
    };
    check(lib_->libname_opts);
    check(ds_->dataset_opts);
    // Empty text leaves DRAVELLO's CONNECTION at SHARED, and the library's unique_connection flag
    // stays 0.
    EXPECT_EQ(text_of(lib_->libname_opts.dravello_table[DV_LIB_CONNECTION]), "SHARED");
    EXPECT_EQ(lib_->unique_connection, 0);
}

}  // namespace
