// The host's formatter: the fixed trace formats, the 64-bit %x rule, %n,
// and the one-line-per-call capture of trace and log output.
#include <cstdint>
#include <string>

#include "host_test_support.h"

namespace {

using TraceFormat = HostTest;

std::string fmt(const host_vector* hv, const char* format, auto... args) {
    char buf[256];
    int32_t n = host_call<svc::snprintf>(hv, buf, static_cast<int32_t>(sizeof buf), format, args...);
    EXPECT_EQ(n, static_cast<int32_t>(std::string(buf).size()));
    return buf;
}

TEST_F(TraceFormat, FixedTraceFormsRenderAsTheTraceLinesNeedThem) {
    const uint64_t handle = 0x00007f12345678abull;
    struct {
        std::string got, want;
    } cases[] = {
        {fmt(hv, "             0x%.*x", 16, handle), "             0x00007f12345678ab"},
        {fmt(hv, "0x%.*x", 16, uint64_t{0}), "0x0000000000000000"},
        {fmt(hv, "0x%.*x", 16, uint64_t{0xFFFFFFFFFFFFFFFFull}), "0xffffffffffffffff"},
        {fmt(hv, "%.8x", uint64_t{0x803FE807u}), "803fe807"},
        {fmt(hv, "%.8X", uint64_t{0xabcu}), "00000ABC"},
        {fmt(hv, "               %*d", 16, -3), std::string(15 + 14, ' ') + "-3"},
        {fmt(hv, "%*d <%s>", 16, 200, "SQL_ATTR_ODBC_VERSION"), "             200 <SQL_ATTR_ODBC_VERSION>"},
        {fmt(hv, "[%8d] \"%*s\"", 5, 5, "hello"), "[       5] \"hello\""},
        {fmt(hv, "\"%*s\"", 8, "ab"), "\"      ab\""},
        {fmt(hv, "\"%*s\"", -8, "ab"), "\"ab      \""},
        {fmt(hv, "%8d|%-8d|%08d", 42, 42, -42), "      42|42      |-0000042"},
        {fmt(hv, "%+d % d %u", 7, 7, 4294967295u), "+7  7 4294967295"},
        {fmt(hv, "%ld %lld %zu", -5000000000L, 9000000000LL, size_t{12}), "-5000000000 9000000000 12"},
        {fmt(hv, "%hd %hhu", 70000, 300), "4464 44"},
        {fmt(hv, "%#x %#o %o", uint64_t{255}, uint64_t{8}, uint64_t{8}), "0xff 010 10"},
        {fmt(hv, "%.0d|%.3d", 0, 7), "|007"},
        {fmt(hv, "%c%c%5c", 'a', 'b', 'c'), "ab    c"},
        {fmt(hv, "%.3s|%s", "abcdef", static_cast<const char*>(nullptr)), "abc|(null)"},
        {fmt(hv, "%10.6f|%e|%g|%G", 1.5, 12345.678, 0.0001, 1e-10), "  1.500000|1.234568e+04|0.0001|1E-10"},
        {fmt(hv, "100%% %s", "done"), "100% done"},
        {fmt(hv, "%p", static_cast<void*>(nullptr)), "(nil)"},
        {fmt(hv, "%p", reinterpret_cast<void*>(0x1234)), "0x1234"},
        {fmt(hv, "bad %q stays"), "bad %q stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(TraceFormat, PercentNStoresTheCountWrittenSoFar) {
    int count = -1;
    short narrow = -1;
    EXPECT_EQ(fmt(hv, "XOTGET SQL[T%d]: %s %n", 3, "SELECT 1", &count), "XOTGET SQL[T3]: SELECT 1 ");
    EXPECT_EQ(count, 25);
    fmt(hv, "ab%hncd", &narrow);
    EXPECT_EQ(narrow, 2);
}

TEST_F(TraceFormat, SnprintfCutsAtTheBufferAndAnswersTheLengthWritten) {
    char buf[8] = {};
    EXPECT_EQ(host_call<svc::snprintf>(hv, buf, 8, "%s MEMBER INFO", "LIB"), 7);
    EXPECT_STREQ(buf, "LIB MEM");
    EXPECT_EQ(host_call<svc::snprintf>(hv, buf, 0, "%s", "x"), 0);
}

TEST_F(TraceFormat, EachCallIsOneCapturedLine) {
    host_call<svc::trace_printf>(hv, "%s: %s", "SQLSRV", "Enter");
    host_call<svc::trace_printf>(hv, " ");
    host_call<svc::log_printf>(hv, "%10.6f seconds", 0.25);
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{"SQLSRV: Enter", " "}));
    EXPECT_EQ(standin::log_take(), (std::vector<std::string>{"  0.250000 seconds"}));
    EXPECT_TRUE(standin::trace_take().empty());
}

TEST_F(TraceFormat, TraceSwitchesAreTheHostsFlagBytes) {
    EXPECT_FALSE(host_trace_on(hv, TRACE_ODBC_CALLS));
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    EXPECT_TRUE(host_trace_on(hv, TRACE_ODBC_CALLS));
    EXPECT_FALSE(host_trace_on(hv, TRACE_DRIVER));
}

}  // namespace
