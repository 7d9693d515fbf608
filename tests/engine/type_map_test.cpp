// The mapping of described columns onto host columns and the host-row
// layout, on column lists as drivers report them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/table_describe.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "tests/engine/describe_fixture.h"

namespace {

using describe_test::column;

// One expected mapping: the described column and the host kind, generic type, number class, format
// name, width and decimals it should get. It also gives the value length, and row_bytes, the value
// length rounded up to a multiple of 8.
struct mapping_case {
    col_desc described;
    uint8_t kind;
    uint8_t generic;
    int16_t number_class;
    const char* format;
    int16_t width;
    int16_t decimals;
    int32_t value_length;
    int32_t row_bytes;  // what the column takes of the host row
};

class TypeMap : public describe_test::describe_host {};

// One open with every case as a column: each column's attributes, and the
// value offsets running on by what each column takes of the row.
TEST_F(TypeMap, EachSqlTypeGetsItsHostColumnAndItsPlaceInTheRow) {
    const std::vector<mapping_case> cases = {
        {column("i", 4, 10, 4), 1, 5, 16, "", 11, 0, 8, 8},
        {column("si", 5, 5, 2), 1, 25, 16, "", 6, 0, 8, 8},
        {column("bi", -5, 19, 20), 1, 26, 16, "", 20, 0, 8, 8},
        {column("ti", -6, 3, 1), 1, 24, 16, "", 4, 0, 8, 8},
        {column("bit", -7, 1, 1), 1, 0, 0, "", 1, 0, 8, 8},
        {column("dbl", 8, 15, 8), 1, 22, 16, "", 0, 0, 8, 8},
        {column("flt", 6, 15, 8), 1, 1, 16, "", 0, 0, 8, 8},
        {column("real", 7, 7, 4), 1, 23, 16, "", 0, 0, 8, 8},
        {column("n10_2", 2, 10, 12, 2), 1, 4, 16, "", 12, 2, 8, 8},
        {column("n5_neg2", 2, 5, 7, -2), 1, 4, 16, "", 8, 0, 8, 8},
        {column("n3_5", 3, 3, 5, 5), 1, 4, 16, "", 8, 5, 8, 8},
        {column("n0", 2, 0, 2), 1, 4, 16, "", 0, 0, 8, 8},
        {column("n40_2", 3, 40, 42, 2), 1, 4, 16, "", 0, 0, 8, 8},
        {column("money19_4", 3, 19, 21, 4, 1, 1), 1, 4, 16, "DOLLAR", 23, 2, 8, 8},
        {column("money10_4", 3, 10, 12, 4, 1, 1), 1, 4, 16, "DOLLAR", 11, 2, 8, 8},
        {column("money_int", 4, 10, 4, 0, 1, 1), 1, 5, 16, "DOLLAR", 0, 2, 8, 8},
        {column("ts16", 93, 16, 16), 1, 18, 0, "DATETIME", 20, 0, 8, 8},
        {column("ts23", 93, 23, 16, 3), 1, 18, 0, "DATETIME", 22, 3, 8, 8},
        {column("ts27", 93, 27, 16, 7), 1, 18, 0, "DATETIME", 26, 7, 8, 8},
        {column("dt", 91, 10, 6), 1, 15, 0, "DATE", 9, 0, 8, 8},
        {column("tm", 92, 8, 6), 1, 16, 0, "TIME", 8, 0, 8, 8},
        {column("tm2", -154, 16, 12, 7), 1, 16, 0, "TIME", 16, 7, 8, 8},
        {column("c10", 1, 10, 10), 2, 2, 0, "$", 10, 0, 10, 16},
        {column("v20", 12, 20, 20), 2, 6, 0, "$", 20, 0, 20, 24},
        {column("c40000", 1, 40000, 40000), 2, 2, 0, "$", 32767, 0, 32767, 32768},
        // Long text is cut to DRAVELLO's maximum text length (1024 by default).
        {column("lv", -1, 8190, 8190), 2, 46, 0, "$", 1024, 0, 1024, 1032},
        {column("bin0", -2, 0, 0), 2, 8, 0, "$HEX", 32766, 0, 16383, 16384},
        {column("vbin16", -3, 16, 16), 2, 9, 0, "$HEX", 32, 0, 16, 24},
        {column("lvbin", -4, 5000, 5000), 2, 47, 0, "$HEX", 2048, 0, 1024, 1032},
        {column("wv10", -9, 10, 40), 2, 0, 0, "$", 40, 0, 40, 48},
        {column("guid", -11, 36, 36), 2, 0, 0, "$", 36, 0, 36, 40},
        // Long binary of unknown size (a PostgreSQL bytea): 16383, cut to the maximum text length.
        {column("lvbin0", -4, 0, 0), 2, 47, 0, "$HEX", 2048, 0, 1024, 1032},
    };
    // All cases go into one open so each value offset can be checked against the running total of
    // the columns before it.
    std::vector<col_desc> described;
    for (const mapping_case& m : cases) described.push_back(m.described);
    ASSERT_NO_FATAL_FAILURE(open_with("", "", described));
    ASSERT_EQ(describe_table(), 0);

    // Numeric kind-1 columns take 8 bytes of the row. Text and binary columns take their value
    // length rounded up to 8: c10 takes 16, v20 takes 24 and c40000 (cut to 32767) takes 32768.
    int32_t offset = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const mapping_case& m = cases[i];
        const table_column& t = col(static_cast<int>(i));
        SCOPED_TRACE(std::string(m.described.name));
        EXPECT_EQ(t.host_kind, m.kind);
        EXPECT_EQ(t.generic_type, m.generic);
        EXPECT_EQ(t.number_class, m.number_class);
        EXPECT_EQ(format_of(static_cast<int>(i)), m.format);
        EXPECT_EQ(t.format_width, m.width);
        EXPECT_EQ(t.format_decimals, m.decimals);
        EXPECT_EQ(t.informat_width, m.width);
        // The name fields are compared as 8 raw bytes, not as terminated strings.
        EXPECT_EQ(std::string(t.informat_name, 8), std::string(t.format_name, 8));
        EXPECT_EQ(t.value_offset, offset);
        EXPECT_EQ(t.value_length, m.value_length);
        // The buffer length is the value length held in an int16_t; 32767, the largest value
        // length here, still fits.
        EXPECT_EQ(t.buffer_length, static_cast<int16_t>(m.value_length));
        EXPECT_EQ(t.name_length, static_cast<int16_t>(std::string(m.described.name).size()));
        // Only generic types 8, 9 and 47, the $HEX columns, carry the binary attribute. Their
        // format width is twice the value length: 1024 bytes shows as 2048.
        EXPECT_EQ((t.attributes & COLATTR_BINARY) != 0, m.generic == 8 || m.generic == 9 || m.generic == 47);
        offset += m.row_bytes;
    }
    EXPECT_EQ(ctx->host_row_length, offset);
    // Index 26 is bin0, described with size 0. Its record keeps 16383, the value length it was
    // given.
    EXPECT_EQ(rec(26).host_length, 16383) << "an empty binary length is stored back";
    // DRAVELLO re-derives the formats of the date and time columns, and only those.
    EXPECT_EQ(describe_test::dravello_calls(),
              (std::vector<std::string>{"format DATETIME 20.0", "format DATETIME 22.3", "format DATETIME 26.7",
                                        "format DATE 9.0", "format TIME 8.0", "format TIME 16.7"}));
}

// Text columns of an open that asks for varying values take a 16-byte slot
// of the row and their room in the varying-value area; CHAR stays fixed.
TEST_F(TypeMap, VaryingColumnsTakeASlotAndTheirRoomInTheVaryingArea) {
    // The same open is described twice. The second pass sets bit 0x2 of the second flags word,
    // which changes only how an odd-width varying column rounds its room.
    for (const bool even_growth : {false, true}) {
        SCOPED_TRACE(even_growth ? "even growth" : "plain growth");
        ASSERT_NO_FATAL_FAILURE(open_with("", "MAX_TEXT=100",
                                          {column("v", 12, 20, 20), column("c", 1, 5, 5), column("lv", -1, 8190, 8190),
                                           column("wv", -9, 7, 21), column("i", 4, 10, 4)}));
        // With this flag, VARCHAR, long VARCHAR and wide columns become kind 6, while CHAR stays
        // kind 2.
        ctx->flag_byte = CTXBYTE_CHAR_AS_VARYING;
        vector_->set_word32(BYTE_SECOND_FLAGS, even_growth ? 0x2 : 0);
        ASSERT_EQ(describe_table(), 0);
        struct expected {
            uint8_t kind, generic;
            int32_t width, offset, area;
        };
        // Room in the varying area is width + 2: 20 gives 22, and 100 (the MAX_TEXT cut) gives
        // 102.
        const int32_t v_room = 22, lv_room = 102;  // even widths grow alike both ways
        // Row offsets: v's slot covers 0 to 16; c, 5 bytes rounded to 8, covers 16 to 24; lv
        // covers 24 to 40; wv covers 40 to 56; and i covers 56 to 64. An area of -1 marks a column
        // outside the varying area and is never checked.
        const expected want[] = {{6, 6, 20, 0, 0},
                                 {2, 2, 5, 16, -1},
                                 {6, 46, 100, 24, v_room},
                                 {6, 6, 21, 40, v_room + lv_room},
                                 {1, 5, 11, 56, -1}};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const table_column& t = col(i);
            EXPECT_EQ(t.host_kind, want[i].kind);
            EXPECT_EQ(t.generic_type, want[i].generic);
            EXPECT_EQ(t.format_width, want[i].width);
            EXPECT_EQ(t.value_offset, want[i].offset);
            if (want[i].kind != 6) continue;
            EXPECT_EQ(t.area_offset, want[i].area);
            // Inside each 16-byte slot the value takes the first 8 bytes, and the length field
            // sits 8 bytes in.
            EXPECT_EQ(t.value_length, 8);
            EXPECT_EQ(t.varying_length_offset, want[i].offset + 8);
            EXPECT_EQ(t.varying_max_length, want[i].width);
            EXPECT_EQ(t.varying_kind, 4);
            EXPECT_TRUE(t.usage & COLUSE_VARYING);
        }
        // 21 characters: 23 bytes plainly, 24 rounded to even.
        EXPECT_EQ(ctx->varying_area_size, v_room + lv_room + (even_growth ? 24 : 23));
        EXPECT_EQ(ctx->host_row_length, 64);
        // Released before the next pass opens again with the same fixture.
        release_all();
    }
}

TEST_F(TypeMap, GuidsReadWithBracesAreThirtyEightWide) {
    ASSERT_NO_FATAL_FAILURE(open_with("", "", {column("g", -11, 36, 36)}));
    record.flags |= CONN_PRESERVE_GUID_NO;
    ASSERT_EQ(describe_table(), 0);
    EXPECT_EQ(col(0).format_width, 38);
    EXPECT_EQ(col(0).value_length, 38);
}

TEST_F(TypeMap, WideTextWithAUtf16TranscoderTakesTwiceTheRowRoom) {
    ASSERT_NO_FATAL_FAILURE(open_with("", "", {column("w", -9, 10, 30), column("i", 4, 10, 4)}));
    host_toolkit* tk = standin::host()->toolkit;
    // The numbers passed to the transcoder are taken as given.
    engine->tc_utf16_to_session = tk->ops->nls_create_transcoder(tk, 25, 20);
    ASSERT_NE(engine->tc_utf16_to_session, nullptr);
    ASSERT_EQ(describe_table(), 0);
    // With the transcoder, 30 bytes of wide text take 60 in the row, rounded up to 8: (60 + 9) &
    // ~7 = 64. That is where the int column begins.
    EXPECT_EQ(col(1).value_offset, (2 * 30 + 9) & ~7);
    // Released and cleared because this test installed the transcoder on the shared engine.
    engine->tc_utf16_to_session->ops->release(engine->tc_utf16_to_session);
    engine->tc_utf16_to_session = nullptr;
}

// Every allocation of the table describe fails once in turn: each failure
// answers X_ENOMEM, and the pool keeps no block beyond those it was given.
TEST_F(TypeMap, EveryFailedAllocationOfTheTableDescribeAnswersOutOfMemory) {
    // The date-format option gives column d a format name from the option, so the describe has one
    // more allocation to fail.
    const std::vector<col_desc> described = {column("a", 4, 10, 4), column("b", 12, 20, 20), column("d", 91, 10, 6)};
    int failures = 0;
    // Each pass makes the nth allocation fail. The loop stops at the first pass that succeeds,
    // since by then nth is past the describe's last allocation.
    for (int64_t nth = 1; nth < 50; ++nth) {
        ASSERT_NO_FATAL_FAILURE(open_with("", "COLUMN_DATEFMT=\"(d=NLDATEYMM16.)\"", described));
        standin::fail_allocation(nth);
        const int32_t rc = describe_table();
        // Disarmed before release_all so that cleanup itself is not failed.
        standin::fail_allocation(0);
        release_all();
        if (rc == 0) break;
        EXPECT_EQ(rc, X_ENOMEM) << "allocation " << nth;
        ++failures;
    }
    // At least 4 passes must fail, one for each kind of allocation named in the message.
    EXPECT_GE(failures, 4) << "records, names, format names and the long format name";
}

}  // namespace
