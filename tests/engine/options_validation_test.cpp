// What the driver accepts and refuses in LIBNAME and data-set options, and
// what DRAVELLO's parser makes of the option text: the status, the entry's
// marks and value afterwards, and the substitution texts of the message.
#include "host/host_services.h"
#include "platform/dravello/option_tokenizer.h"
#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

// One level's option pair in a pool of its own that outlives a failed
// parse, so the state a refusal leaves can be looked at. Options are handed
// to the driver's operation one at a time, as DRAVELLO does.
struct driven_pair {
    // Created by the constructor and destroyed by the destructor, so the values a refusal leaves
    // stay readable until the pair goes out of scope.
    host_pool* pool = nullptr;
    // The driver writes its entries into driver_table; pool is set to the pool above before any
    // parse.
    optpair pair{};
    // Holds the error word of the last option handed to the driver. It is copied before the status
    // is tested, so on a failure it is the failing option's word.
    uint32_t error_word = 0;
    // Passed both inside each request and as the driver call's third argument.
    dbms_vector* vector;
    // Chooses dudspar for data-set options and dulibpar for LIBNAME options.
    bool dataset;

    driven_pair(dbms_vector* v, bool is_dataset) : vector(v), dataset(is_dataset) {
        // Three arguments take the host block from standin::host(), and one more its task. EXPECT
        // is used, so a failed create does not stop the test here.
        EXPECT_EQ(host_call<svc::pool_create>(standin::host(), &pool, 4096, 4096, 2, standin::host()->task), 0);
        pair.pool = pool;
    }
    // After destruction, any entry() still held points into freed pool blocks.
    ~driven_pair() { host_call<svc::pool_destroy>(standin::host(), pool); }

    // The whole text is tokenized before any option reaches the driver. A tokenizer failure
    // returns its status with the pair untouched. Otherwise options go one by one, and the first
    // nonzero status stops the loop, so later options are never parsed. With "READBUFF=10
    // SCHEMA=dbo" in context 1, READBUFF is stored and marked, and then SCHEMA fails.
    int32_t parse(const std::string& text, int32_t context = 0, conn_block* library = nullptr) {
        std::vector<option_token> tokens;
        // Filled by the tokenizer; not looked at here.
        int32_t where = 0;
        int32_t rc = tokenize_options(text.data(), static_cast<int32_t>(text.size()), &tokens, &where);
        if (rc != 0) return rc;
        for (const option_token& t : tokens) {
            // A fresh message record per option, so error_word reflects only the option just
            // parsed.
            option_msg_record msg{};
            option_parse_request request{};
            request.conn = library;
            request.context = context;
            // -1 means no entry has been chosen yet; a parser such as lenient_parse sets it once
            // the name is found.
            request.option_index = -1;
            request.msg = &msg;
            request.name = t.name.data();
            request.name_length = static_cast<int32_t>(t.name.size());
            request.value = t.value.data();
            request.value_length = static_cast<int32_t>(t.value.size());
            request.value_given = t.value_given;
            request.vector = vector;
            rc = dataset ? dudspar(&request, &pair, vector) : dulibpar(&request, &pair, vector);
            error_word = msg.error_word;
            if (rc != 0) return rc;
        }
        return 0;
    }
    // No bounds check. n must be a LIB_ constant for a LIBNAME pair and a DS_ constant for a
    // data-set pair.
    const optentry& entry(int n) const { return pair.driver_table[n]; }
};

// Marks a case whose present field is not compared.
constexpr int SKIP = -1;

// One row of a table test: the option text, the context it is parsed in, and what the driver must
// leave behind.
struct check_case {
    const char* text;
    int32_t context;
    int32_t status;
    int entry;           // the entry looked at afterwards
    int present;         // 0, 1 or SKIP
    const char* value;   // text, "#n" for an integer, or null to skip
    std::vector<std::string> params;  // expected substitution texts; empty: not looked at
    bool rejected = false;            // the request's error bit
};

// SCOPED_TRACE tags every failure with the option text, and the status is also printed in hex. The
// rejected bit is compared on every case, so a row that leaves rejected at its default asserts the
// bit is clear.
void expect_case(const driven_pair& p, int32_t rc, const check_case& c) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rc, c.status) << std::hex << rc;
    const optentry& e = p.entry(c.entry);
    if (c.present != SKIP) {
        EXPECT_EQ(e.present, c.present);
    }
    if (c.value) {
        // ASSERT returns only from expect_case, so the remaining checks of this case are skipped
        // while the loop goes on.
        ASSERT_NE(e.value, nullptr);
        // "#32767" compares the integer kept in the value's length field with 32767. Any other
        // text is compared with text_of of the entry.
        if (c.value[0] == '#')
            EXPECT_EQ(e.value->value.length, std::stoi(c.value + 1));
        else
            EXPECT_EQ(text_of(e), c.value);
    }
    // The whole list of substitution texts must match in order. An empty list proves nothing about
    // the message.
    if (!c.params.empty()) {
        EXPECT_EQ(standin::message_params(), c.params);
    }
    EXPECT_EQ((p.error_word & OPTMSG_REJECTED) != 0, c.rejected);
}

using OptionChecks = options_host;

// Each case gets a fresh driven_pair, so no mark or value from an earlier row carries over, and no
// library is named. The context column is passed straight through as the request's context.
TEST_F(OptionChecks, LibnameOptionsAreCheckedAsTheDriverRequires) {
    // READBUFF and ROWSET_SIZE land in the same entry. An out-of-range count leaves the entry
    // unmarked with no value. For a refused sibling option, the first substitution text is the
    // length of the second: "VER=2007" reports {"7", "VERSION"}, and both GETNAMES and HDR report
    // HEADER, six letters. Blanks around the inner '=' of SQL_FUNCTIONS are dropped, while the
    // case of the text is kept. The libref limit shows as eight characters accepted against nine
    // refused. The member limit shows as thirty-two accepted against thirty-three refused.
    const check_case cases[] = {
        // Rows per fetch and per insert: 0 to 32767.
        {"READBUFF=32767", 0, 0, LIB_READBUFF, 1, "#32767", {}},
        {"ROWSET_SIZE=0", 0, 0, LIB_READBUFF, 1, "#0", {}},
        {"READBUFF=32768", 0, DBU_BUFFSIZE, LIB_READBUFF, 0, nullptr, {"READBUFF"}, true},
        {"READBUFF=-1", 0, DBU_BUFFSIZE, LIB_READBUFF, 0, nullptr, {"READBUFF"}, true},
        {"INSERTBUFF=32767", 0, 0, LIB_INSERTBUFF, 1, "#32767", {}},
        {"INSERTBUFF=32768", 0, DBU_BUFFSIZE, LIB_INSERTBUFF, 0, nullptr, {"INSERTBUFF"}, true},
        {"INSERTBUFF=-1", 0, DBU_BUFFSIZE, LIB_INSERTBUFF, 0, nullptr, {"INSERTBUFF"}, true},
        // SQL_FUNCTIONS: ALL, or EXTERNAL_REPLACE= / EXTERNAL_APPEND= libref.member.
        {"SQL_FUNCTIONS=ALL", 0, 0, LIB_SQL_FUNCTIONS, 1, "ALL", {}},
        {"sql_functions=all", 0, 0, LIB_SQL_FUNCTIONS, 1, "all", {}},
        {"SQL_FUNCTIONS=ALLX", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {"SQL_FUNCTIONS"}},
        {"SQL_FUNCTIONS=NONE", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {"SQL_FUNCTIONS"}},
        {"SQL_FUNCTIONS=\"EXTERNAL_APPEND = mylib.funcs\"", 0, 0, LIB_SQL_FUNCTIONS, 1, "EXTERNAL_APPEND=mylib.funcs", {}},
        {"SQL_FUNCTIONS=external_replace=lib.f", 0, 0, LIB_SQL_FUNCTIONS, 1, "external_replace=lib.f", {}},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {}},
        {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {}},
        {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib45678.f", 0, 0, LIB_SQL_FUNCTIONS, 1, nullptr, {}},
        {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib456789.f", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {}},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=lib.m2345678901234567890123456789012", 0, 0, LIB_SQL_FUNCTIONS, 1, nullptr, {}},
        {"SQL_FUNCTIONS=EXTERNAL_APPEND=lib.m23456789012345678901234567890123", 0, OPT_BADVALUE, LIB_SQL_FUNCTIONS, 0, nullptr, {}},
        // Options of the sibling engine: refused with the length and the name
        // the user knows; the entry keeps its mark.
        {"TYPE=ACCESS", 0, OPT_REFUSED, LIB_TYPE, 1, "ACCESS", {"4", "TYPE"}, true},
        {"VER=2007", 0, OPT_REFUSED, LIB_VERSION, 1, nullptr, {"7", "VERSION"}, true},
        {"GETNAMES=YES", 0, OPT_REFUSED, LIB_GETNAMES, 1, nullptr, {"6", "HEADER"}, true},
        {"HDR=no", 0, OPT_REFUSED, LIB_GETNAMES, 1, nullptr, {"6", "HEADER"}, true},
        {"SERVER=host1", 0, OPT_REFUSED, LIB_SERVER, 1, nullptr, {"6", "SERVER"}, true},
        {"SERVICE_NAME=9000", 0, OPT_REFUSED, LIB_PORT, 1, nullptr, {"4", "PORT"}, true},
        {"PATH=/db", 0, OPT_REFUSED, LIB_PATH, 1, nullptr, {"4", "PATH"}, true},
        {"SYSTEMDB=sys.mdw", 0, OPT_REFUSED, LIB_DBSYSFILE, 1, nullptr, {"9", "DBSYSFILE"}, true},
        {"SCANTEXT=yes", 0, OPT_REFUSED, LIB_SCAN_TEXTSIZE, 1, nullptr, {"13", "SCAN_TEXTSIZE"}, true},
        {"SCAN_TIMETYPE=no", 0, OPT_REFUSED, LIB_SCAN_TIMETYPE, 1, nullptr, {"13", "SCAN_TIMETYPE"}, true},
        {"USEDATE=yes", 0, OPT_REFUSED, LIB_USE_DATE, 1, nullptr, {"8", "USE_DATE"}, true},
        {"UNICODE=yes", 0, OPT_REFUSED, LIB_UNICODE, 1, nullptr, {"18", "UNICODE_CONNECTION"}, true},
        {"MSDE=jet", 0, OPT_REFUSED, LIB_MSENGINE, 1, "JET", {"8", "MSENGINE"}, true},
        {"SERVERUID=u", 0, OPT_REFUSED, LIB_SERVERUSER, 1, nullptr, {"10", "SERVERUSER"}, true},
        {"SERVERPWD=pw", 0, OPT_REFUSED, LIB_SERVERPASS, 1, nullptr, {"10", "SERVERPASS"}, true},
        {"SSPI=yes", 0, OPT_REFUSED, LIB_SSPI, 1, nullptr, {"4", "SSPI"}, true},
        {"SCAN_STRING_COLUMNS=no", 0, OPT_REFUSED, LIB_SCAN_STRINGS, 1, nullptr, {"12", "SCAN_STRINGS"}, true},
        // Context 1 has no schema, qualifier or scan options.
        {"SCHEMA=dbo", 1, OPT_REFUSED, LIB_SCHEMA, 0, nullptr, {"6", "SCHEMA"}},
        {"OWNER=dbo", 0, 0, LIB_SCHEMA, 1, "dbo", {}},
        {"QUALIFIER=cat", 1, OPT_REFUSED, LIB_QUALIFIER, 0, nullptr, {"9", "QUALIFIER"}},
        {"READBUFF=10 SCHEMA=dbo", 1, OPT_REFUSED, LIB_READBUFF, 1, "#10", {}},
        {"SCAN_TIMETYPE=yes", 1, OPT_REFUSED, LIB_SCAN_TIMETYPE, 1, nullptr, {"13", "SCAN_TIMETYPE"}, true},
        {"PRESERVE_COMMENTS=yes", 1, 0, LIB_PRESERVE_COMMENTS, 1, "YES", {}},
        {"AUTOCOMMIT=yes", 1, 0, LIB_AUTOCOMMIT, 1, "YES", {}},
    };
    // SCHEMA and QUALIFIER in context 1 are refused without the rejected bit, unlike the sibling
    // engine's options. OWNER in context 0 is stored in the schema entry.
    for (const check_case& c : cases) {
        driven_pair p(vector_.get(), false);
        expect_case(p, p.parse(c.text, c.context), c);
    }
}

// ROWSET, BCP and BL_OPTIONS are aliases that fill DS_READBUFF, DS_BULKLOAD and DS_BL_MODIFIED_BY.
// YES/NO words and BL_METHOD are stored upper-cased: "No" becomes "NO" and "cliload" becomes
// "CLILOAD". A word that is not YES or NO, or an empty BL_DEFAULT_DIR, quoted or not, leaves the
// entry unmarked and sets no rejected bit.
TEST_F(OptionChecks, DatasetOptionsAreCheckedAsTheDriverRequires) {
    const check_case cases[] = {
        {"READBUFF=32767", 0, 0, DS_READBUFF, 1, "#32767", {}},
        // Refused, but the value keeps its mark: the parse fails anyway.
        {"READBUFF=32768", 0, DBU_BUFFSIZE, DS_READBUFF, 1, "#32768", {"READBUFF"}, true},
        {"ROWSET=-1", 0, DBU_BUFFSIZE, DS_READBUFF, 1, "#-1", {"READBUFF"}, true},
        {"INSERTBUFF=32767", 0, 0, DS_INSERTBUFF, 1, "#32767", {}},
        {"INSERTBUFF=40000", 0, DBU_BUFFSIZE, DS_INSERTBUFF, 1, "#40000", {"INSERTBUFF"}, true},
        {"INSERTBUFF=-5", 0, DBU_BUFFSIZE, DS_INSERTBUFF, 1, "#-5", {"INSERTBUFF"}, true},
        {"BULKLOAD=yes", 0, 0, DS_BULKLOAD, 1, "YES", {}},
        {"BCP=No", 0, 0, DS_BULKLOAD, 1, "NO", {}},
        // The parser lets any text through; the driver's own check refuses it.
        {"BULKLOAD=Y", 0, OPT_BADVALUE, DS_BULKLOAD, 0, nullptr, {"BULKLOAD"}},
        {"BULKLOAD=YESS", 0, OPT_BADVALUE, DS_BULKLOAD, 0, nullptr, {"BULKLOAD"}},
        {"BL_DELETE_DATAFILE=no", 0, 0, DS_BL_DELETE_DATAFILE, 1, "NO", {}},
        {"BL_DELETE_DATAFILE=1", 0, OPT_BADVALUE, DS_BL_DELETE_DATAFILE, 0, nullptr, {"BL_DELETE_DATAFILE"}},
        {"BL_DEFAULT_DIR=", 0, OPT_BADVALUE, DS_BL_DEFAULT_DIR, 0, nullptr, {"BL_DEFAULT_DIR"}},
        {"BL_DEFAULT_DIR=\"\"", 0, OPT_BADVALUE, DS_BL_DEFAULT_DIR, 0, nullptr, {"BL_DEFAULT_DIR"}},
        {"BL_DEFAULT_DIR=/tmp/load", 0, 0, DS_BL_DEFAULT_DIR, 1, "/tmp/load", {}},
        {"BL_OPTIONS=TABLOCK", 0, 0, DS_BL_MODIFIED_BY, 1, "TABLOCK", {}},
        {"BL_METHOD=cliload", 0, 0, DS_BL_METHOD, 1, "CLILOAD", {}},
        {"READ_ISOLATION_LEVEL=RC", 0, 0, DS_READ_ISOLATION_LEVEL, 1, "RC", {}},  // no library named
    };
    // A fresh data-set pair per case. No connection is passed, which is why the
    // READ_ISOLATION_LEVEL row succeeds.
    for (const check_case& c : cases) {
        driven_pair p(vector_.get(), true);
        expect_case(p, p.parse(c.text, c.context), c);
    }
}

// A parser that stores any text as given and makes no second copy.
int32_t lenient_parse(option_parse_request* request, host_pool* pool) {
    // A negative index means the name is in neither table position.
    const int32_t index = find_option(request->table, request->entry_count, request->name, request->name_length);
    if (index < 0) return OPT_UNKNOWN;
    request->option_index = index;
    optentry& e = request->table[index];
    // POOL_ZERO leaves dbms_copy all zero, so its text is null until the driver fills it; the
    // no-transcode test checks exactly that.
    auto* value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), POOL_ZERO));
    // Allocated without zeroing; the terminator is written explicitly after the copy.
    auto* text = static_cast<char*>(pool_alloc(pool, request->value_length + 1, 0));
    std::memcpy(text, request->value, static_cast<size_t>(request->value_length));
    text[request->value_length] = '\0';
    value->value = {request->value_length, request->value_length + 1, text, nullptr};
    e.value = value;
    e.present = e.given = 1;
    return 0;
}

// DRAVELLO's parser stores the text; the driver's own check refuses it.
TEST_F(OptionChecks, DatasetYesNoOptionsHoldingAnotherWordLoseTheirMark) {
    // Each text is refused with OPT_BADVALUE. The sum of the two marks being 0 shows that neither
    // BULKLOAD nor BL_DELETE_DATAFILE keeps a mark after a refused word.
    for (const char* text : {"BULKLOAD=Y", "BL_DELETE_DATAFILE=maybe", "BULKLOAD=YESS"}) {
        driven_pair p(vector_.get(), true);
        EXPECT_EQ(p.parse(text), OPT_BADVALUE) << text;
        EXPECT_EQ(p.entry(DS_BULKLOAD).present + p.entry(DS_BL_DELETE_DATAFILE).present, 0) << text;
    }
    driven_pair p(vector_.get(), true);
    // Both valid words in one text pass through the same pair without a refusal.
    EXPECT_EQ(p.parse("BULKLOAD=yes BL_DELETE_DATAFILE=NO"), 0);
}

// A read isolation level on a data set is refused when the library's connection is not unique, yet
// the parsed value stays. UPDATE_ISOLATION_LEVEL is not checked against the connection.
TEST_F(OptionChecks, DatasetIsolationLevelNeedsAConnectionOfItsOwn) {
    // Only unique_connection is set; every other field stays zero.
    conn_block shared{};
    shared.unique_connection = 0;
    conn_block unique{};
    unique.unique_connection = 1;
    {
        driven_pair p(vector_.get(), true);
        EXPECT_EQ(p.parse("READ_ISOLATION_LEVEL=RU", 0, &shared), DBU_ISOSHARED);
        EXPECT_EQ(text_of(p.entry(DS_READ_ISOLATION_LEVEL)), "RU");  // the parsed value stays
    }
    {
        driven_pair p(vector_.get(), true);
        EXPECT_EQ(p.parse("RIL=s", 0, &unique), 0);
        // The lower-case "s" is stored upper-cased.
        EXPECT_EQ(text_of(p.entry(DS_READ_ISOLATION_LEVEL)), "S");
        // The same pair is parsed a second time, with a shared connection this time.
        EXPECT_EQ(p.parse("UPDATE_ISOLATION_LEVEL=RR", 0, &shared), 0);
    }
    // Through DRAVELLO: the library's CONNECTION decides.
    conn_block* lib = nullptr;
    // The fixture's library() writes the connection block to lib, and the call at the next
    // library() overwrites it. CONNECTION=UNIQUE sets unique_connection to 1, and the lower-case
    // "connection=global" sets it to 0.
    ASSERT_EQ(library("CONNECTION=UNIQUE", 0, &lib), 0);
    EXPECT_EQ(lib->unique_connection, 1);
    EXPECT_EQ(dataset("RIL=RR", lib), 0);
    ASSERT_EQ(library("connection=global", 0, &lib), 0);
    EXPECT_EQ(lib->unique_connection, 0);
    EXPECT_EQ(dataset("RIL=RR", lib), DBU_ISOSHARED);
    // Options other than the isolation level pass on a shared connection.
    EXPECT_EQ(dataset("DBCOLS=a", lib), 0);
}

// S, RR and V need CONNECTION=UNIQUE in the same text. The check does not depend on option order:
// "READ_ISOLATION_LEVEL=S CONNECTION=UNIQUE" passes even though the level comes first. No
// CONNECTION at all counts as not unique, as "RIL=v" shows. RC and RU pass with any connection,
// and keywords outside the known sets give OPT_BADKEYWORD.
TEST_F(OptionChecks, LibnameIsolationLevelsRrSAndVNeedConnectionUnique) {
    struct iso_case {
        const char* text;
        int32_t status;
    } const cases[] = {
        {"READ_ISOLATION_LEVEL=S", DBU_ISOCONN},
        {"READ_ISOLATION_LEVEL=S CONNECTION=UNIQUE", 0},
        {"RIL=rr connection=unique", 0},
        {"RIL=RR CONNECTION=SHARED", DBU_ISOCONN},
        {"RIL=V CONNECTION=GLOBAL", DBU_ISOCONN},
        {"RIL=v", DBU_ISOCONN},
        {"RIL=RC", 0},
        {"RIL=RU CONNECTION=GLOBAL", 0},
        {"UPDATE_ISOLATION_LEVEL=S", 0},
        {"RIL=X", OPT_BADKEYWORD},
        {"CONNECTION=PRIVATE", OPT_BADKEYWORD},
    };
    // Each text goes through the fixture's library() with the default context.
    for (const iso_case& c : cases) EXPECT_EQ(library(c.text), c.status) << c.text;
}

// In context 0 the option is stored, and exactly one message is issued, which begins with "NOTE:"
// and names the option. In context 1 nothing is issued.
TEST_F(OptionChecks, PreserveCommentsOutsideContextOneIssuesANoteAndStays) {
    ASSERT_EQ(library("PRESERVE_COMMENTS=yes"), 0);
    EXPECT_EQ(text_of(lib(LIB_PRESERVE_COMMENTS)), "YES");
    // Taking the messages empties the list, so the later check sees only what the context-1 parse
    // issues.
    const std::vector<std::string> issued = standin::issued_messages_take();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_NE(issued[0].find("PRESERVE_COMMENTS"), std::string::npos) << issued[0];
    // rfind from position 0 succeeds only when the message starts with the prefix.
    EXPECT_EQ(issued[0].rfind("NOTE:", 0), 0u) << issued[0];

    ASSERT_EQ(library("PRESERVE_COMMENTS=yes", 1), 0);
    EXPECT_TRUE(standin::issued_messages_take().empty());
}

// For OPT_BADNUMBER both the name and the raw text are given, including an empty text. 2147483648
// is one above the largest 32-bit signed value, and "--1" carries two signs. Each OPT_SYNTAX
// number is the 1-based position of the opening quote, or of the '=' when no name precedes it: the
// quote of "PWD=\"abc" is the fifth character, and in "UID=a PWD='x'y" it is the eleventh.
TEST_F(OptionChecks, ParserAnswersWhatItCannotStore) {
    struct parse_case {
        const char* text;
        int32_t status;
        std::vector<std::string> params;
    } const cases[] = {
        {"NOSUCH=1", OPT_UNKNOWN, {"NOSUCH"}},
        {"READBUFF=12x", OPT_BADNUMBER, {"READBUFF", "12x"}},
        {"READBUFF=", OPT_BADNUMBER, {"READBUFF", ""}},
        {"QUERY_TIMEOUT=2147483648", OPT_BADNUMBER, {"QUERY_TIMEOUT", "2147483648"}},
        {"QUERY_TIMEOUT=--1", OPT_BADNUMBER, {"QUERY_TIMEOUT", "--1"}},
        {"CURSOR_TYPE=bogus", OPT_BADKEYWORD, {"CURSOR_TYPE", "bogus"}},
        // DRAVELLO checks its own YES/NO options; the driver's reach the
        // driver as given, and the driver checks those it must.
        {"DEFER_OPEN=maybe", OPT_BADYESNO, {"DEFER_OPEN", "maybe"}},
        {"AUTOCOMMIT=maybe", 0, {}},
        {"AUTOCOMMIT", OPT_NOVALUE, {"AUTOCOMMIT"}},
        {"PWD=\"abc", OPT_SYNTAX, {"5"}},
        {"=x", OPT_SYNTAX, {"1"}},
        {"UID=a PWD='x'y", OPT_SYNTAX, {"11"}},
        {"UID=me;PWD=x", 0, {}},  // a bare value runs to the next blank
    };
    // The library blocks of each case are kept until release_all.
    for (const parse_case& c : cases) {
        EXPECT_EQ(library(c.text), c.status) << c.text;
        if (!c.params.empty()) {
            EXPECT_EQ(standin::message_params(), c.params) << c.text;
        }
    }
    release_all();
    EXPECT_EQ(standin::blocks_outstanding(), 0);  // a failed parse leaves nothing behind
}

// Names match in any case, and blanks may stand around '='. Aliases fill UID, PWD, DB, KEYSET_SIZE
// and STRINGDATES. Keywords are stored upper-cased. A leading '+' is accepted, and -2147483648 is
// stored as INT32_MIN in the value's length field. A doubled quote inside quotes stands for one
// quote.
TEST_F(OptionChecks, ParserStoresValuesByTypeAliasAndQuoting) {
    ASSERT_EQ(library("user=me  PASSWORD = \"a b;c\" DSN=src cursor=dynamic QUERY_TIMEOUT=+30 "
                      "KEYSET=-2147483648 STRDATES=Yes BL_LOG='it''s' TRACEFILE=\"say \"\"hi\"\"\" "
                      "READBUFF=5 READBUFF=7"),
              0);
    EXPECT_EQ(text_of(lib(LIB_UID)), "me");
    EXPECT_EQ(text_of(lib(LIB_PWD)), "a b;c");
    EXPECT_EQ(dbms_text_of(lib(LIB_PWD)), "a b;c");
    EXPECT_EQ(text_of(lib(LIB_DB)), "src");
    EXPECT_EQ(text_of(lib(LIB_CURSOR_TYPE)), "DYNAMIC");
    EXPECT_EQ(lib(LIB_QUERY_TIMEOUT).value->value.length, 30);
    EXPECT_EQ(lib(LIB_KEYSET_SIZE).value->value.length, INT32_MIN);
    EXPECT_EQ(text_of(lib(LIB_STRINGDATES)), "YES");
    EXPECT_EQ(text_of(lib(LIB_BL_LOG)), "it's");
    EXPECT_EQ(text_of(lib(LIB_TRACEFILE)), "say \"hi\"");
    EXPECT_EQ(lib(LIB_READBUFF).value->value.length, 7);  // the later value
    // Marks of options given by the user: present and given set, default_mark clear.
    for (int e : {LIB_UID, LIB_PWD, LIB_DB, LIB_READBUFF}) {
        EXPECT_EQ(lib(e).present, 1) << e;
        EXPECT_EQ(lib(e).given, 1) << e;
        EXPECT_EQ(lib(e).default_mark, 0) << e;
    }
}

// The second copy is in the DBMS encoding; what cannot be transcoded stands
// unchanged only where the host's locale lets it.
TEST_F(OptionChecks, SecondCopyTakesTheDbmsEncoding) {
    // A restart with default host options and a Latin-1 DBMS encoding, so a two-byte UTF-8 letter
    // becomes one byte in the second copy while text_of keeps the UTF-8 text.
    restart({}, ENC_LATIN1);
    ASSERT_EQ(library("BL_LOG=caf\xC3\xA9 SQL_FUNCTIONS=\"EXTERNAL_APPEND = lib.f\xC3\xA9\""), 0);
    EXPECT_EQ(text_of(lib(LIB_BL_LOG)), "caf\xC3\xA9");
    EXPECT_EQ(dbms_text_of(lib(LIB_BL_LOG)), "caf\xE9");
    EXPECT_EQ(text_of(lib(LIB_SQL_FUNCTIONS)), "EXTERNAL_APPEND=lib.f\xC3\xA9");
    EXPECT_EQ(dbms_text_of(lib(LIB_SQL_FUNCTIONS)), "EXTERNAL_APPEND=lib.f\xE9");
    // A transcoded copy ends in two zero bytes, so it is terminated as a
    // narrow and as a wide text (the pool zeroes nothing it was not asked to).
    for (int e : {LIB_BL_LOG, LIB_SQL_FUNCTIONS}) {
        // The copy's length excludes both zero bytes, so they sit at length and length plus one.
        const counted_text& copy = lib(e).value->dbms_copy;
        EXPECT_EQ(copy.text[copy.length], '\0') << e;
        EXPECT_EQ(copy.text[copy.length + 1], '\0') << e;
    }

    const std::string euro = "BL_LOG=\xE2\x82\xAC";
    // The euro sign has no Latin-1 byte, so by default the parse refuses it and reports the name
    // and the raw text.
    EXPECT_EQ(library(euro), OPT_NOTRANSCODE);
    EXPECT_EQ(standin::message_params(), (std::vector<std::string>{"BL_LOG", "\xE2\x82\xAC"}));

    // With let_stand set, the same bytes are copied unchanged into the second copy instead of
    // being refused.
    standin::host_options let_stand;
    let_stand.let_stand = true;
    restart(let_stand, ENC_LATIN1);
    ASSERT_EQ(library(euro), 0);
    EXPECT_EQ(dbms_text_of(lib(LIB_BL_LOG)), "\xE2\x82\xAC");
}

// SQL_FUNCTIONS whose blank-free text cannot be transcoded.
TEST_F(OptionChecks, SqlFunctionsThatCannotBeTranscodedAnswerNoTranscode) {
    // The same Latin-1 restart as above. The slot is set again after each restart before any pair
    // is driven.
    restart({}, ENC_LATIN1);
    // A lenient parser stores the text without a second copy, so the
    // driver's refresh is the first transcoding.
    vector_->set_slot(SLOT_ENG_PARSE_OPTIONS, reinterpret_cast<const void*>(&lenient_parse));
    {
        driven_pair p(vector_.get(), false);
        // The entry already holds the blank-free text when the refresh fails, and the second copy
        // stays empty.
        EXPECT_EQ(p.parse("SQL_FUNCTIONS=\"EXTERNAL_APPEND = lib.\xE2\x82\xAC\""), DBU_NOTRANSCODE);
        EXPECT_EQ(text_of(p.entry(LIB_SQL_FUNCTIONS)), "EXTERNAL_APPEND=lib.\xE2\x82\xAC");  // shortened
        EXPECT_EQ(p.entry(LIB_SQL_FUNCTIONS).value->dbms_copy.text, nullptr);               // not refreshed
    }
    standin::host_options let_stand;
    let_stand.let_stand = true;
    restart(let_stand, ENC_LATIN1);
    vector_->set_slot(SLOT_ENG_PARSE_OPTIONS, reinterpret_cast<const void*>(&lenient_parse));
    // With let_stand the same text passes, and the second copy holds the untranscoded bytes.
    driven_pair p(vector_.get(), false);
    EXPECT_EQ(p.parse("SQL_FUNCTIONS=\"EXTERNAL_APPEND = lib.\xE2\x82\xAC\""), 0);
    EXPECT_EQ(dbms_text_of(p.entry(LIB_SQL_FUNCTIONS)), "EXTERNAL_APPEND=lib.\xE2\x82\xAC");
}

// No trace lines appear while the driver trace is off. With it on, three options give two begin
// lines: DBCOLS and BL_DATAFILE reach dudspar, and USE_INDEX does not. Taking the trace empties
// it, so the second take holds only the second parse.
TEST_F(OptionChecks, DatasetParseTracesItsBeginWhenTheDriverTraceIsOn) {
    ASSERT_EQ(dataset("DBCOLS=a"), 0);
    EXPECT_TRUE(standin::trace_take().empty());
    standin::trace_switch(TRACE_DRIVER, true);
    ASSERT_EQ(dataset("DBCOLS=a BL_DATAFILE=f USE_INDEX=YES"), 0);  // USE_INDEX is DRAVELLO's
    EXPECT_EQ(standin::trace_take(),
              (std::vector<std::string>{"TRACE: Begin routine dudspar", "TRACE: Begin routine dudspar"}));
}

}  // namespace
