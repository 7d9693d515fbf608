// Option parsing under pressure: every failing allocation of a full library
// and data-set parse is reported and leaks nothing, random option text never
// crashes or leaks, and secret values never reach a trace line or a message.
#include <chrono>
#include <random>
#include <set>

#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

using OptionRobustness = options_host;

// The test raises the failure point one allocation at a time until the combined library and
// data-set parse goes through. Every run before that must answer X_ENOMEM and give back all blocks
// and pools. The loop ends at the first n that lies past the last allocation the parse makes.
TEST_F(OptionRobustness, EveryFailingAllocationAnswersOutOfMemoryAndLeaksNothing) {
    // A second copy in another encoding takes the transcoding path too.
    restart({}, ENC_LATIN1);
    const std::string lib_text =
        "UID=me PWD=\"s e c\" READBUFF=100 SQL_FUNCTIONS=\"EXTERNAL_APPEND = lib.f\" CONNECTION=UNIQUE "
        "RIL=RR PRESERVE_COMMENTS=yes MAX_TEXT=2000 cursor=static";
    const std::string ds_text = "BULKLOAD=yes BL_DEFAULT_DIR=/tmp RIL=RR USE_INDEX=YES INSERTBUFF=10";
    // These baselines are taken after restart, so only what the parse itself allocates is compared
    // against them.
    const int64_t blocks = standin::blocks_outstanding();
    const int64_t pools = standin::pools_outstanding();

    int failing_runs = 0;
    for (int64_t n = 1;; ++n) {
        // This caps the search. A parse that keeps failing, or that needs 10000 or more
        // allocations, stops the test here instead of looping forever.
        ASSERT_LT(n, 10000) << "the run never succeeded";
        const int64_t before = standin::allocations_made();
        // The success check compares made against n, so n counts allocations from this point on.
        // For example, with n = 3 the third allocation after arming fails.
        standin::fail_allocation(n);
        conn_block* conn = nullptr;
        stmt_ctx* ctx = nullptr;
        int32_t rc = library(lib_text, 0, &conn);
        // The data-set parse runs only on a connection that was accepted. When the library part
        // fails, ctx stays null.
        if (rc == 0) rc = dataset(ds_text, conn, &ctx);
        const int64_t made = standin::allocations_made() - before;
        // The failure is disarmed before the checks and release_all, so the cleanup's own
        // allocations cannot fail.
        standin::fail_allocation(0);
        if (rc == 0) {
            // Success only once the failing allocation lies past the run.
            EXPECT_LT(made, n) << "a failed allocation was taken for success";
            // The parsed values must hold even after all the failing runs: 100 lands in the length
            // word, the blanks around "=" inside the quoted value are gone, and yes becomes YES.
            EXPECT_EQ(lib(LIB_READBUFF).value->value.length, 100);
            EXPECT_EQ(text_of(lib(LIB_SQL_FUNCTIONS)), "EXTERNAL_APPEND=lib.f");
            EXPECT_EQ(text_of(ds(DS_BULKLOAD)), "YES");
            release_all();
            break;
        }
        ++failing_runs;
        ASSERT_EQ(rc, X_ENOMEM) << "allocation " << n;
        // A failed run may not hand back both a connection and a statement context.
        EXPECT_TRUE(conn == nullptr || ctx == nullptr);
        release_all();
        // The counts are checked for each n, so the message names the allocation whose failure
        // leaked.
        EXPECT_EQ(standin::blocks_outstanding(), blocks) << "allocation " << n;
        EXPECT_EQ(standin::pools_outstanding(), pools) << "allocation " << n;
    }
    // Over 100 failing runs means the parse makes over 100 allocations. A counter that never
    // advanced, or a failure that took no effect, would end the loop early and fail here.
    EXPECT_GT(failing_runs, 100);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
    EXPECT_EQ(standin::pools_outstanding(), pools);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

// What random option text is made of: names of both levels and of
// DRAVELLO, values and keywords, and stray pieces (quotes, "=", blanks,
// control and high bytes).
struct fuzz_pieces {
    // The constructor fills this from both tables' names, plus the names added by hand below.
    std::vector<std::string> names;
    // These include the edges of 16-bit and 32-bit signed integers, quoted forms with blanks or
    // doubled quotes, multi-byte UTF-8 sequences and format directives. The constructor appends
    // every table keyword.
    std::vector<std::string> values = {
        "yes", "NO", "y", "0", "-1", "32767", "32768", "2147483648", "-2147483649", "ALL", "allx",
        "\"EXTERNAL_APPEND = lib.mem\"", "EXTERNAL_REPLACE=lib", "'a b'", "\"x\"\"y\"", "''", "RR", "S", "rc",
        "UNIQUE", "shared", ";", "lib456789.f", "\xc3\xa9", "\xe2\x82\xac", "%s%n", "XXXXXXX",
    };
    std::vector<std::string> stray = {
        "=", " ", "  ", "\t", "\n", "'", "\"", "''", "\x01", "\x7f", "\xff", "\xc3\xa9", "\xe2\x82\xac", ".", "a b",
    };

    fuzz_pieces() {
        for (const option_row* rows : {libname_rows(), dataset_rows()}) {
            // Comparing pointers picks each table's own row count, LIBNAME_OPTION_COUNT or
            // DATASET_OPTION_COUNT.
            const int count = rows == libname_rows() ? LIBNAME_OPTION_COUNT : DATASET_OPTION_COUNT;
            for (int i = 0; i < count; ++i) {
                // Unused slots in a row's names and keywords arrays are null and are skipped.
                for (const char* name : rows[i].names)
                    if (name) names.emplace_back(name);
                for (const char* keyword : rows[i].keywords)
                    if (keyword) values.emplace_back(keyword);
            }
        }
        for (const char* own : {"CONNECTION", "DEFER_OPEN", "MAX_TEXT", "READ_LOCK", "USE_INDEX", "INSERT_ROWS_MAX"})
            names.emplace_back(own);
    }

    // Mostly NAME=value pairs, so the checks behind the parser are reached.
    std::string text(std::mt19937& random) const {
        // The modulo pick needs each vector to be non-empty.
        auto any = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
        std::string out;
        // Between 0 and 5 pieces are joined, so roughly one text in six is empty.
        for (int k = static_cast<int>(random() % 6); k > 0; --k) {
            // Cases 3 to 7 all fall to the default branch, so 5 pieces in 8 are a clean NAME=value
            // pair.
            switch (random() % 8) {
            case 0: out += any(stray); break;
            case 1: out += any(names) + any(stray) + any(values); break;
            case 2: out += any(names) + " = " + any(values) + any(stray); break;
            default: out += any(names) + "=" + any(values) + " "; break;
            }
        }
        return out;
    }
};

// Any status outside this list, such as a crash code or a stray number, fails the fuzz test. The
// list holds success, the option parser's rejections and the library-level connection and
// transcoding errors.
bool known_status(int32_t rc) {
    static const std::set<int32_t> known = {
        0,           OPT_REFUSED, OPT_BADVALUE,    OPT_UNKNOWN,  OPT_BADNUMBER, OPT_BADKEYWORD, OPT_SYNTAX,
        OPT_BADYESNO, OPT_NOVALUE, DBU_BUFFSIZE,   DBU_ISOCONN,  DBU_ISOSHARED, DBU_NOTRANSCODE, OPT_NOTRANSCODE,
        OPT_NULBYTE, OPT_SECRETWORD,
    };
    return known.count(rc) != 0;
}

TEST_F(OptionRobustness, RandomOptionTextIsAnsweredAndLeavesNothingBehind) {
    restart({}, ENC_LATIN1);
    const fuzz_pieces pieces;
    // A fixed seed makes every input reproducible. The failing text is also printed in each
    // assertion.
    std::mt19937 random(20240531);
    const int64_t blocks = standin::blocks_outstanding();
    // The run stops at whichever comes first, 20000 inputs or 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

    int inputs = 0, accepted = 0;
    for (; inputs < 20000 && std::chrono::steady_clock::now() < deadline; ++inputs) {
        const std::string lib_text = pieces.text(random);
        const std::string ds_text = pieces.text(random);
        conn_block* conn = nullptr;
        // The second argument is chosen at random as 0 or 1, so both variants are exercised.
        int32_t rc = library(lib_text, static_cast<int32_t>(random() % 2), &conn);
        ASSERT_TRUE(known_status(rc)) << std::hex << rc << " for [" << lib_text << "]";
        if (rc == 0) {
            ++accepted;
            // The data-set text is parsed only against a connection whose library text was
            // accepted.
            rc = dataset(ds_text, conn);
            ASSERT_TRUE(known_status(rc)) << std::hex << rc << " for [" << ds_text << "]";
        }
        release_all();
        // An ASSERT stops the run at the first input that leaks, with both texts shown.
        ASSERT_EQ(standin::blocks_outstanding(), blocks) << "[" << lib_text << "] [" << ds_text << "]";
    }
    EXPECT_GT(inputs, 1000);
    // For example, 1000 inputs need more than 20 accepted library texts. Otherwise the generator
    // would be testing little beyond rejection.
    EXPECT_GT(accepted, inputs / 50);
    EXPECT_EQ(standin::pool_misuse_count(), 0);
}

// Secrets: neither a trace line, nor a substitution text, nor an issued
// message, nor the log carries them, whether the parse succeeds or fails.
TEST_F(OptionRobustness, SecretValuesNeverReachTracesOrMessages) {
    restart({}, ENC_LATIN1);
    // Driver tracing is switched on so that trace lines exist to be searched.
    standin::trace_switch(TRACE_DRIVER, true);
    const std::string secret = "s3cret";
    std::vector<std::string> seen;
    // Everything the engine could show is gathered: message parameters, trace lines, issued
    // messages and the log. For a failing status its message text is added as well.
    auto collect = [&](int32_t rc) {
        for (const std::string& s : standin::message_params()) seen.push_back(s);
        for (const std::string& s : standin::trace_take()) seen.push_back(s);
        for (const std::string& s : standin::issued_messages_take()) seen.push_back(s);
        for (const std::string& s : standin::log_take()) seen.push_back(s);
        if (rc != 0) seen.push_back(standin::status_message(rc));
    };

    conn_block* conn = nullptr;
    // Every option that can carry a secret is given the same value, and the parse must still
    // succeed.
    ASSERT_EQ(library("PWD=s3cret NOPROMPT=\"DSN=x;PWD=s3cret\" COMPLETE=s3cret PROMPT=s3cret REQUIRED=s3cret "
                      "BL_SECRET=s3cret PRESERVE_COMMENTS=yes",
                      0, &conn),
              0);
    collect(0);
    ASSERT_EQ(dataset("BL_SECRET=s3cret DBCOLS=a", conn), 0);
    collect(0);

    // Each case names the level to parse at, the text and the status it must produce.
    const struct {
        bool dataset;
        const char* text;
        int32_t status;
    } failures[] = {
        {false, "PASSWORD=s3cret\xE2\x82\xAC", OPT_NOTRANSCODE},  // cannot be transcoded
        {false, "CONNECT_STRING='s3cret\xE2\x82\xAC'", OPT_NOTRANSCODE},
        {false, "BL_SECRET=s3cret\xE2\x82\xAC", OPT_NOTRANSCODE},
        {false, "SERVERPASS=s3cret", OPT_REFUSED},
        {false, "PWD=s3cret READBUFF=many", OPT_BADNUMBER},
        {false, "PWD='s3cret", OPT_SYNTAX},
        {true, "BL_SECRET=s3cret\xE2\x82\xAC", OPT_NOTRANSCODE},
    };
    for (const auto& f : failures) {
        // Library failures are parsed without an output connection. Data-set failures use the
        // connection accepted above.
        const int32_t rc = f.dataset ? dataset(f.text, conn) : library(f.text);
        EXPECT_EQ(rc, f.status) << f.text;
        if (rc == OPT_NOTRANSCODE) {
            // When transcoding fails, the message's second parameter must be SECRET_MASK and not
            // the offending value.
            EXPECT_EQ(standin::message_params().at(1), SECRET_MASK) << f.text;
        }
        collect(rc);
    }
    // Any collected string that contains the secret as a substring fails, and that string is
    // printed.
    for (const std::string& s : seen) EXPECT_EQ(s.find(secret), std::string::npos) << s;
    // This stops the test passing on an empty collection.
    EXPECT_FALSE(seen.empty());
}

}  // namespace
