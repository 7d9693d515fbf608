// The stand-in DRAVELLO's SQL buffer and error service, which every SQL
// writer and every error path of the driver relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "host/module_form.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/dravello/dravello_services.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// A pool that keeps its blocks and sizes, so a leak or a wrong free size shows.
struct counting_pool {
    // base is the first member, so the host_pool pointer given to the engine is cast back to the
    // counting_pool in allocate and release; k_ops sends both operations here.
    host_pool base{&k_ops};
    // Maps each live block to the size it was allocated with, so release can check the size it is
    // given, and an empty map at the end means every block came back.
    std::map<void*, int64_t> blocks;
    int64_t fail_after = -1;  // allocations left before one fails; -1 never

    // With fail_after at 2, two allocations succeed and count it down to 0, and the third returns
    // null without touching the map; blocks are zero-filled.
    static void* allocate(host_pool* p, int64_t size, uint32_t) {
        auto* self = reinterpret_cast<counting_pool*>(p);
        if (self->fail_after == 0) return nullptr;
        if (self->fail_after > 0) --self->fail_after;
        void* b = std::calloc(1, static_cast<size_t>(size));
        self->blocks[b] = size;
        return b;
    }
    static void release(host_pool* p, void* block, int64_t size, uint32_t) {
        auto* self = reinterpret_cast<counting_pool*>(p);
        auto it = self->blocks.find(block);
        // A pointer not in the map stops this check at once, before erase or free can touch it.
        ASSERT_NE(it, self->blocks.end()) << "free of a block the pool did not give";
        EXPECT_EQ(it->second, size) << "freed with a wrong size";
        self->blocks.erase(it);
        std::free(block);
    }
    static constexpr host_pool_ops k_ops{&allocate, &release};
    host_pool* pool() { return &base; }
};

// The text is read by the buffer's length, not up to a terminator, so the checks below test the
// length and the terminator separately.
std::string text_of(const sql_buffer& b) { return std::string(b.text, static_cast<size_t>(b.length)); }

TEST(DravelloSqlBuffer, GrowsKeepsTextTerminatedAndFreesEverything) {
    counting_pool pool;
    sql_buffer buf{};
    // Capacity 8 is asked for; "SELECT " takes 7 of it.
    ASSERT_EQ(eng_sqlbuf_init(pool.pool(), &buf, 8), 0);
    EXPECT_EQ(buf.length, 0);
    ASSERT_EQ(eng_sqlbuf_append("SELECT ", 7, &buf), 0);
    // The text reaches 38 characters, which with the terminator need 39 bytes, more than the first
    // block, so the buffer has to move to a larger one.
    ASSERT_EQ(eng_sqlbuf_append("* FROM a_rather_long_table_name", 31, &buf), 0);  // grows
    EXPECT_EQ(text_of(buf), "SELECT * FROM a_rather_long_table_name");
    EXPECT_EQ(buf.text[buf.length], 0);
    EXPECT_GT(buf.capacity, buf.length);
    EXPECT_EQ(pool.blocks.size(), 1u);  // the old storage went back

    // Reset keeps the storage but empties the text and puts a terminator at its start; the next
    // append starts from there.
    ASSERT_EQ(eng_sqlbuf_reset(&buf), 0);
    EXPECT_EQ(buf.length, 0);
    EXPECT_EQ(buf.text[0], 0);
    ASSERT_EQ(eng_sqlbuf_append("x", 1, &buf), 0);
    EXPECT_EQ(text_of(buf), "x");

    // Free returns the block with its size, which release checks, and leaves text null.
    eng_sqlbuf_free(&buf);
    EXPECT_TRUE(pool.blocks.empty());
    EXPECT_EQ(buf.text, nullptr);
}

TEST(DravelloSqlBuffer, FixedAreaWithoutOwnerFailsInsteadOfGrowing) {
    char area[16];
    std::memset(area, '#', sizeof area);
    // Fields in order: the caller's area, length 0, capacity 16, and no owning pool, so this
    // buffer can never be regrown.
    sql_buffer buf{area, 0, static_cast<int32_t>(sizeof area), nullptr};
    ASSERT_EQ(eng_sqlbuf_append("0123456789abcde", 15, &buf), 0);  // exactly fills with its terminator
    EXPECT_EQ(std::string(area), "0123456789abcde");
    // One more character would need 17 bytes with the terminator; with no owner the append fails
    // and leaves text, length and terminator as they were.
    EXPECT_NE(eng_sqlbuf_append("f", 1, &buf), 0);
    EXPECT_EQ(buf.text, area);
    EXPECT_EQ(buf.length, 15);
    EXPECT_EQ(area[15], 0);
    eng_sqlbuf_free(&buf);  // the caller's area is not the pool's
}

TEST(DravelloSqlBuffer, AllocationFailuresAreReported) {
    counting_pool pool;
    sql_buffer buf{};
    // The very first allocation fails, so init reports X_ENOMEM.
    pool.fail_after = 0;
    EXPECT_EQ(eng_sqlbuf_init(pool.pool(), &buf, 8), X_ENOMEM);
    pool.fail_after = -1;
    ASSERT_EQ(eng_sqlbuf_init(pool.pool(), &buf, 4), 0);
    ASSERT_EQ(eng_sqlbuf_append("ab", 2, &buf), 0);
    pool.fail_after = 0;
    // "ab" uses 3 of the 4 bytes; adding 6 more needs 9, the growth allocation fails, and the old
    // block stays in place with its text.
    EXPECT_EQ(eng_sqlbuf_append("cdefgh", 6, &buf), X_ENOMEM);
    EXPECT_EQ(text_of(buf), "ab");  // nothing lost
    pool.fail_after = -1;
    // A length of -1 is refused with a non-zero status.
    EXPECT_NE(eng_sqlbuf_append("x", -1, &buf), 0);
    eng_sqlbuf_free(&buf);
    // Every block taken, including the one kept through the failed growth, is back in the pool.
    EXPECT_TRUE(pool.blocks.empty());
}

TEST(DravelloErrorService, MessageIsDiagnosticTextWithSqlstateAndNativeError) {
    struct row {
        const char* diag;
        int32_t diag_length;  // as the capture leaves it: counting the terminator
        const char* sqlstate;
        int32_t native;
        std::string expected;
    };
    // Row one: 24 characters plus the terminator give 25, and the suffix is added; row two has no
    // SQLSTATE and native 0, so only the text is kept; row three has no text, yet the suffix still
    // begins with its space.
    const row rows[] = {
        {"[unixODBC] table missing", 25, "42S02", 208, "[unixODBC] table missing (SQLSTATE 42S02, native 208)"},
        {"Unable to retrieve error message.", 34, "", 0, "Unable to retrieve error message."},
        {"", 0, "HY000", -1, " (SQLSTATE HY000, native -1)"},
        // The mark of a diagnostic without a native error is left out.
        {"[unixODBC]Data source name not found", 37, "IM002", DIAG_NATIVE_ZERO,
         "[unixODBC]Data source name not found (SQLSTATE IM002)"},
    };
    for (const row& r : rows) {
        // A zeroed block on every pass, so the bytes after the SQLSTATE copied below without a
        // terminator are zero.
        dbms_error_block block{};
        std::strcpy(block.diag_text, r.diag);
        block.diag_length = r.diag_length;
        std::memcpy(block.sqlstate, r.sqlstate, std::strlen(r.sqlstate));
        block.native_error = r.native;
        block.kind = ERRKIND_ODBC;
        // The first argument is null; the message is still formed from the block alone.
        ASSERT_EQ(eng_format_error(nullptr, &block), 0);
        EXPECT_EQ(std::string(block.msg_text), r.expected);
        // msg_length counts the characters without the terminator.
        EXPECT_EQ(block.msg_length, static_cast<int32_t>(r.expected.size()));
    }
}

TEST(DravelloErrorService, LongTextIsCutToTheMessageBuffer) {
    dbms_error_block block{};
    std::memset(block.diag_text, 'x', sizeof block.diag_text);  // no terminator at all
    // The stated length is far beyond the field; the check below finds exactly ERRBLOCK_DIAG_BYTES
    // characters before the suffix, so the text is cut at the field's size.
    block.diag_length = 100000;
    std::memcpy(block.sqlstate, "08001", 5);
    ASSERT_EQ(eng_format_error(nullptr, &block), 0);
    EXPECT_EQ(block.msg_length, static_cast<int32_t>(std::strlen(block.msg_text)));
    EXPECT_LT(block.msg_length, ERRBLOCK_MSG_BYTES);
    // Native 0 is printed because the zeroed block holds it and a SQLSTATE is present.
    EXPECT_EQ(std::string(block.msg_text).substr(ERRBLOCK_DIAG_BYTES), " (SQLSTATE 08001, native 0)");
}

TEST(DravelloCallHooks, EachHookCountsAndReportsItsCallsInOrder) {
    mcn_main(standin::host_start(), nullptr);
    dbms_vector vector{};
    host_lock lock{};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eng_dbms_call_begin(8, &vector, nullptr), 0);
    EXPECT_EQ(eng_dbms_call_end(8, &vector, &lock), 0);
    uint64_t begins, ends;
    // The counters are copied out with memcpy as 8-byte values, not read through a cast pointer.
    std::memcpy(&begins, vector.slot_address(SLOT_STANDIN_CALL_BEGIN_COUNT), 8);
    std::memcpy(&ends, vector.slot_address(SLOT_STANDIN_CALL_END_COUNT), 8);
    EXPECT_EQ(begins, 3u);
    EXPECT_EQ(ends, 1u);
    const standin::hook_call begin{true, 8, &vector, nullptr};
    // The record keeps call order: three begins with a null lock, then the end with the lock it
    // was given.
    EXPECT_EQ(standin::hook_calls_take(),
              (std::vector<standin::hook_call>{begin, begin, begin, {false, 8, &vector, &lock}}));
    // Taking the record empties it.
    EXPECT_TRUE(standin::hook_calls_take().empty());
    standin::host_stop();
    mcn_main(nullptr, nullptr);
}

}  // namespace
