// The pieces of engine start, each on an engine vector of the test's own:
// the words written into the vector and the limits record, the keyword
// pieces and their order, the switch settings, and the start and stop of
// the statement worker against a scripted odbc_vector.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "records/driver_records.h"
#include "engine/core/engine_data.h"
#include "engine/core/env_settings.h"
#include "engine/core/keyword_pieces.h"
#include "engine/core/stmt_worker_control.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "tests/engine/options_fixture.h"
#include "tests/platform/host_test_support.h"

namespace {

using namespace std::chrono_literals;

class EngineStart : public ::testing::Test {
protected:
    void SetUp() override { start(standin::host_options{}); }
    void start(const standin::host_options& o) {
        // An earlier start is stopped first, so a restart gets a fresh vector and context.
        if (vector_) stop();
        // Misuse is counted from here; stop expects no new misuse.
        misuse_before_ = standin::misuse_total();
        options_test::start_host(o);
        hv = standin::host();
        ASSERT_EQ(host_call<svc::pool_create>(hv, &pool, 0, 0, 0, hv->task), 0);
        vector_ = std::make_unique<dbms_vector>();
        // The bytes are zeroed so every word the test does not set starts at 0.
        std::memset(vector_->bytes, 0, sizeof vector_->bytes);
        vector_->set_slot(SLOT_ENG_POOL, pool);
        vector_->set_slot(SLOT_ENG_LIMITS, &limits_);
        // Slot numbers index 8-byte slots, so the encoding word sits at 8 times its slot number.
        vector_->set_word32(8 * static_cast<size_t>(SLOT_ENG_DBMS_ENCODING), o.session_encoding);
        // The context is zero-filled from the pool and placed in the private slot, where the
        // functions under test find it.
        ctx = static_cast<engine_ctx*>(pool_alloc(pool, sizeof(engine_ctx), POOL_ZERO));
        vector_->set_slot(SLOT_ENG_PRIVATE, ctx);
    }
    void stop() {
        // Any ODBC test vector a test bound is unbound before the host stops.
        standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
        options_test::stop_host();
        vector_.reset();
        // Any host misuse during the test fails it here.
        EXPECT_EQ(standin::misuse_total(), misuse_before_) << "misuse of the host";
    }
    void TearDown() override { stop(); }
    dbms_vector* vector() { return vector_.get(); }

    host_vector* hv = nullptr;
    host_pool* pool = nullptr;
    engine_ctx* ctx = nullptr;
    dbms_limits limits_{};
    watchdog guard{30s};

private:
    std::unique_ptr<dbms_vector> vector_;
    int64_t misuse_before_ = 0;
};

// ---- words of the vector and the limits record -------------------------------

TEST_F(EngineStart, WordsGivenAsValuesAreWrittenAndBitsLeaveTheOthers) {
    // DRAVELLO's words hold all bits before the driver writes.
    std::memset(vector()->bytes + 2600, 0xFF, 300);
    // The all-ones prefill lets the checks tell written values from untouched words and from words
    // where bits were only set or cleared.
    std::memset(&limits_, 0xFF, sizeof limits_);
    // Identity, limits and both word tables are written in this order onto the prefilled storage.
    write_engine_identity(vector());
    write_limits(vector());
    write_engine_words(vector(), k_engine_words_early, k_engine_words_early_count);
    write_engine_words(vector(), k_engine_words_late, k_engine_words_late_count);

    EXPECT_EQ(std::memcmp(vector()->bytes, "ESVR", 4), 0);
    EXPECT_EQ(std::memcmp(vector()->bytes + 28, "SQLSVR\0         ", 16), 0);
    EXPECT_EQ(vector()->word32(44), 6);
    EXPECT_EQ(vector()->word32(5232), 0);

    const struct {
        size_t at;
        uint32_t expected;
    } words[] = {
        {2632, 1},         {2644, 1024},        {2664, 26352},      {2668, 20400},       {2680, 26352},
        {2684, 20400},     {2688, 0},           {2692, 1024},       {2696, 0},           {2700, 1024},
        {2704, 21},        {2724, 0xFFFFFFFFu}, {2728, 0xFFFFFFFFu}, {2732, 2},          {2736, 32},
        {2748, 0xFFFFFFFFu}, {2752, 0xFFFFFFFFu}, {2764, 0xFFFFFFFFu}, {2768, 2},        {2784, 0xFFFFFFFFu},
        {2792, 0xFFFFFFFFu}, {2796, 0xBFFFFFFFu}, {2800, 0xFFFFFBF7u}, {2808, 0xFFFFFBFFu}, {2816, 0xFFFFFFFAu},
        {2820, 3},         {2824, 0xFFFFFFFFu}, {2856, 1},
    };
    // Words given as values hold them exactly; words changed by bits show all-ones, or all-ones
    // with some bits cleared, because the prefill already had every bit set.
    for (const auto& w : words)
        EXPECT_EQ(static_cast<uint32_t>(vector()->word32(w.at)), w.expected) << "byte " << w.at;
    // Words the table leaves alone keep DRAVELLO's value.
    EXPECT_EQ(static_cast<uint32_t>(vector()->word32(2708)), 0xFFFFFFFFu);

    const struct {
        int word;
        int16_t expected;
    } limits[] = {
        {0, 2135}, {1, 31}, {2, 1}, {3, -1}, {4, 92}, {5, 21}, {6, 23}, {7, 16643}, {8, -1}, {9, 5}, {10, -1},
        {12, 255}, {13, 0}, {14, 2}, {15, 1}, {18, -1}, {19, 100}, {20, 256}, {21, 200}, {22, -1}, {23, 2000},
        {24, 1}, {26, -1},
    };
    for (const auto& l : limits) EXPECT_EQ(limits_.word[l.word], l.expected) << "limits word " << l.word;
    int32_t max_text = 0;
    // Words 38 and 39 together hold a 32-bit value, read with memcpy.
    std::memcpy(&max_text, &limits_.word[38], 4);
    EXPECT_EQ(max_text, 2147483647);

    // Bits set into clear words: only those bits.
    std::memset(vector()->bytes + 2600, 0, 300);
    // Second pass on zeroed storage, without the identity: bit words now show only the bits they
    // set, and a word that only clears bits stays 0.
    std::memset(&limits_, 0, sizeof limits_);
    write_limits(vector());
    write_engine_words(vector(), k_engine_words_late, k_engine_words_late_count);
    EXPECT_EQ(vector()->word32(2724), 0x821);
    EXPECT_EQ(vector()->word32(2728), 0x8BB);
    EXPECT_EQ(vector()->word32(2792), 0x13);
    EXPECT_EQ(vector()->word32(2796), 0);
    EXPECT_EQ(limits_.word[10], 0x20);
    EXPECT_EQ(limits_.word[18], 0x0A00);
}

// ---- keyword pieces -----------------------------------------------------------

std::string piece(engine_ctx* ctx, int i) {
    // Each piece is read by its stored length, not to a terminator, since transcoded text holds
    // zero bytes.
    return std::string(keyword_piece_text(ctx, i), static_cast<size_t>(*keyword_piece_length(ctx, i)));
}
// Builds the expected UTF-16 bytes by following each ASCII byte with a zero byte: "AB" becomes A,
// 0, B, 0.
std::string utf16_bytes(const char* ascii) {
    std::string out;
    for (const char* p = ascii; *p; ++p) {
        out.push_back(*p);
        out.push_back('\0');
    }
    return out;
}

TEST_F(EngineStart, KeywordPiecesAreTranscodedIntoTheDbmsEncodingInTheirOrder) {
    vector()->set_word32(8 * static_cast<size_t>(SLOT_ENG_DBMS_ENCODING), ENC_UTF16);
    // Every piece must match its source transcoded, in index order.
    ASSERT_EQ(build_keyword_pieces(vector()), 0);
    for (int i = 0; i < KEYWORD_PIECE_COUNT; ++i)
        EXPECT_EQ(piece(ctx, i), utf16_bytes(KEYWORD_PIECE_SOURCES[i].text)) << "piece " << i;

    // The thirteenth conversion is "#", the last piece of the record.
    standin::host_options o;
    // let_stand lets a piece whose conversion fails with a bad character keep its source bytes.
    o.let_stand = true;
    start(o);
    vector()->set_word32(8 * static_cast<size_t>(SLOT_ENG_DBMS_ENCODING), ENC_UTF16);
    // The thirteenth conversion fails with TC_BADCHAR; the build still succeeds, that piece alone
    // stays as its source, and the pieces beside it are transcoded.
    standin::fail_conversion(13, TC_BADCHAR);
    ASSERT_EQ(build_keyword_pieces(vector()), 0);
    EXPECT_EQ(piece(ctx, 37), "#") << "stands as its source";
    EXPECT_EQ(piece(ctx, 12), utf16_bytes("##"));
    EXPECT_EQ(piece(ctx, 11), utf16_bytes("GLOBAL TEMPORARY "));
}

TEST_F(EngineStart, AKeywordPieceThatMayNotStandStopsTheBuild) {
    // Conversion 2 fails: without let_stand, or with a failure other than a bad character, the
    // build stops with DBU_NOTRANSCODE; only a bad character under let_stand gets through.
    const struct {
        bool let_stand;
        int32_t failure;
        int32_t expected;
    } rows[] = {
        {false, TC_BADCHAR, DBU_NOTRANSCODE},
        {true, X_ENOMEM, DBU_NOTRANSCODE},
        {true, TC_BADCHAR, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.let_stand);
        standin::host_options o;
        o.let_stand = r.let_stand;
        // Each row restarts the host, so every row begins with a fresh context whose piece lengths
        // are all 0.
        start(o);
        standin::fail_conversion(2, r.failure);
        EXPECT_EQ(build_keyword_pieces(vector()), r.expected);
        EXPECT_EQ(piece(ctx, 0), "CURRENT OF ") << "done before the failure";
        if (r.expected != 0) {
            EXPECT_EQ(*keyword_piece_length(ctx, 2), 0) << "not reached";
        }
    }
    // Without a locale record nothing may stand.
    standin::host_options o;
    // A bad character on the first conversion is then enough to stop the build.
    o.locale_record = false;
    start(o);
    standin::fail_conversion(1, TC_BADCHAR);
    EXPECT_EQ(build_keyword_pieces(vector()), DBU_NOTRANSCODE);
}

// ---- switch settings ------------------------------------------------------------

TEST_F(EngineStart, SwitchSettingsCompareOnlyWhatWasRead) {
    // Values are upper-cased before comparing: "yesterday" begins with YES but does not equal it,
    // "Y" and "YE" are too short to begin with it, and an empty or unset value matches nothing.
    const struct {
        const char* value;  // null: not set
        bool begins_yes;
        bool equals_yes;
    } rows[] = {
        {"yes", true, true},   {"YeS", true, true},      {"yesterday", true, false}, {"YES and more", true, false},
        {"Y", false, false},   {"YE", false, false},     {"NO", false, false},       {"", false, false},
        {nullptr, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(not set)");
        // Each row sets or removes the variable before both checks.
        if (r.value)
            standin::env_set("KSTV_SWITCH", r.value);
        else
            standin::env_unset("KSTV_SWITCH");
        EXPECT_EQ(setting_begins_with("KSTV_SWITCH", "YES"), r.begins_yes);
        EXPECT_EQ(setting_equals("KSTV_SWITCH", "YES"), r.equals_yes);
    }
    standin::env_set("KSTV_SWITCH", "off");
    EXPECT_TRUE(setting_begins_with("KSTV_SWITCH", "OFF"));
    // setting_read gives the upper-cased text and the count of bytes read: "off" reads back as
    // "OFF" with 3.
    const setting_value v = setting_read("KSTV_SWITCH");
    EXPECT_EQ(std::string(v.text, v.read), "OFF");

    // Without a locale record the host's case table upper-cases.
    standin::host_options o;
    o.locale_record = false;
    start(o);
    standin::env_set("KSTV_SWITCH", "yes");
    EXPECT_TRUE(setting_begins_with("KSTV_SWITCH", "YES"));
}

// ---- the worker's start and stop, against a scripted odbc_vector ---------------

// A worker routine of the test's own: answers each request with 5.
int32_t answering_routine(stmt_worker_record* w) {
    // The routine waits on the work and stop events together.
    host_event* const wake[2] = {w->events[WEV_WORK], w->events[WEV_STOP]};
    for (;;) {
        int32_t index = -1;
        // A failed wait ends the routine with -1.
        if (w->thread->ops->wait(w->thread, 2, wake, &index, 0, -1) != 0) return -1;
        // Stop is tested before the work is handled, so a stop posted alongside work ends the
        // routine with 0.
        if (w->events[WEV_STOP]->ops->test(w->events[WEV_STOP], nullptr)) return 0;
        // Work is reset before answering so the next wait blocks until new work is posted; req_rc
        // is stored before done is posted, so a waiter that sees done reads 5.
        w->events[WEV_WORK]->ops->reset(w->events[WEV_WORK]);
        w->req_rc = 5;
        w->events[WEV_DONE]->ops->post(w->events[WEV_DONE], 5);
    }
}

// The routine the scripted vector hands out; each WorkerControl test sets it, and one sets it to
// null.
stmt_worker_fn g_routine = nullptr;
stmt_worker_fn scripted_get_stmt_worker() { return g_routine; }

odbc_vector scripted_odbc_vector() {
    odbc_vector v{};
    // Only the get-worker slot is filled; every other slot stays null.
    v.slot[OV_GET_STMT_WORKER] = reinterpret_cast<const void*>(&scripted_get_stmt_worker);
    return v;
}

class WorkerControl : public EngineStart {
protected:
    void SetUp() override {
        EngineStart::SetUp();
        // Set on every setup, since a test clears it.
        g_routine = &answering_routine;
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &odbc_);
        // Blocks outstanding after setup are the baseline each later check compares to.
        blocks_ = standin::blocks_outstanding();
    }
    // Checks that no worker is installed and that every block and host object made for it is gone.
    void expect_no_worker(const std::string& what) {
        EXPECT_EQ(ctx->worker, nullptr) << what;
        EXPECT_EQ(standin::blocks_outstanding(), blocks_) << what;
        EXPECT_EQ(standin::objects_outstanding(), 0) << what;
    }
    odbc_vector odbc_ = scripted_odbc_vector();
    int64_t blocks_ = 0;
};

TEST_F(WorkerControl, StartsAnswersRequestsAndStops) {
    ASSERT_EQ(stmt_worker_start(vector()), 0);
    stmt_worker_record* w = ctx->worker;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolkit, hv->toolkit);
    EXPECT_NE(w->thread, nullptr);
    // Each wait list entry points at its own wait area in the record.
    for (int k = 0; k < WORKER_WAIT_AREA_COUNT; ++k) EXPECT_EQ(w->wait_list[k], &w->wait_areas[k]);
    EXPECT_EQ(standin::objects_outstanding(), 7);  // six events and the thread

    w->req_rc = 0;
    // Posting work, then waiting on the done entry of the wait list through the host, sends one
    // request through answering_routine; index 0 means the one listed entry fired.
    w->events[WEV_WORK]->ops->post(w->events[WEV_WORK], 0);
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, &w->wait_list[WEV_DONE]), 0);
    EXPECT_EQ(index, 0);
    // Done is cleared before req_rc is read.
    EXPECT_EQ(host_call<svc::wtgclr>(hv, w->wait_list[WEV_DONE]), 0);
    EXPECT_EQ(w->req_rc, 5);

    // Stopping removes the worker and gives back its record, events and thread.
    stmt_worker_stop(vector());
    expect_no_worker("after the stop");
    stmt_worker_stop(vector());  // no worker: nothing to do
}

TEST_F(WorkerControl, WithoutAWorkerRoutineNothingIsInstalled) {
    g_routine = nullptr;
    // Without a routine, start returns -1 and leaves nothing behind.
    EXPECT_EQ(stmt_worker_start(vector()), -1);
    expect_no_worker("no routine");
}

TEST_F(WorkerControl, AWorkerWithoutItsMemoryEventsOrThreadIsNeverInstalled) {
    for (int n = 1; n <= 4; ++n) {  // the record, the wait areas, the wait list, the event table
        // Each of the four allocations fails in turn; start must return START_ENOMEM and undo
        // everything taken before it.
        standin::fail_allocation(n);
        EXPECT_EQ(stmt_worker_start(vector()), START_ENOMEM) << "allocation " << n;
        standin::fail_allocation(0);
        expect_no_worker("allocation " + std::to_string(n));
    }
    for (int n = 1; n <= 7; ++n) {  // six events, then the thread
        // The same for each of the seven host objects.
        standin::fail_object(n);
        EXPECT_EQ(stmt_worker_start(vector()), START_ENOMEM) << "object " << n;
        standin::fail_object(0);
        expect_no_worker("object " + std::to_string(n));
    }
    // After all these failures, a normal start and stop still work.
    ASSERT_EQ(stmt_worker_start(vector()), 0);
    stmt_worker_stop(vector());
    expect_no_worker("after the stop");
}

}  // namespace
