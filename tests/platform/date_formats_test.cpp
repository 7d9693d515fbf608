// The host formats the driver writes dates and times through: a table of
// (format, value, width, decimals) -> (field, status), the look-up of
// format handles, and requests the host refuses.
#include <cmath>
#include <cstring>
#include <string>

#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using DateFormats = HostTest;

int32_t handle_of(host_vector* hv, const char* name) {
    int32_t handle = 0;
    EXPECT_EQ(host_call<svc::format_handle>(hv, name, static_cast<int32_t>(std::strlen(name)), &handle), 0) << name;
    return handle;
}

TEST_F(DateFormats, FieldsAreRightAlignedInTheirWidthOrStarredWhenTheyDoNotFit) {
    const double date = host_call<svc::mdy>(hv, 1, 2, 2020);
    struct {
        const char* format;
        double value;
        int32_t width, decimals;
        const char* want;
        int32_t status;
    } cases[] = {
        {"TIME", 37230, 8, 0, "10:20:30", 0},
        {"TIME", 3723, 8, 0, " 1:02:03", 0},
        {"TIME", 37230.1234567, 16, 7, "10:20:30.1234567", 0},
        {"TIME", 3723.25, 11, 2, " 1:02:03.25", 0},
        {"TIME", 59.9996, 12, 3, " 0:01:00.000", 0},   // rounded half up, carried into the minute
        {"TIME", 86399.9996, 12, 3, "24:00:00.000", 0},  // a time format counts hours past a day
        {"TIME", 0.5, 8, 0, " 0:00:01", 0},
        {"TIME", -3723, 8, 0, "-1:02:03", 0},
        {"TIME", 360000, 8, 0, "********", NUM_TOO_WIDE},
        {"TIME", 37230.5, 10, 2, "**********", NUM_TOO_WIDE},
        {"TIME", NAN, 8, 0, "       .", 0},
        {"YYMMDD", date, 10, 0, "2020-01-02", 0},
        {"YYMMDD", date, 8, 0, "20-01-02", 0},
        {"YYMMDDn", date, 8, 0, "20200102", 0},
        {"yymmddn", date, 6, 0, "200102", 0},
        {"YYMMDD", host_call<svc::mdy>(hv, 1, 1, 10000), 10, 0, "**********", NUM_TOO_WIDE},
        {"YYMMDD", 1e9, 10, 0, "**********", NUM_TOO_WIDE},
    };
    for (const auto& c : cases) {
        char field[40];
        std::memset(field, '#', sizeof field);
        EXPECT_EQ(host_call<svc::double_to_text>(hv, c.value, c.width, c.decimals, handle_of(hv, c.format), field),
                  c.status)
            << c.format << " " << c.value;
        EXPECT_EQ(std::string(field, static_cast<size_t>(c.width)), c.want) << c.format << " " << c.value;
        EXPECT_EQ(field[c.width], '#') << "wrote past the field";
    }
}

TEST_F(DateFormats, UnknownFormatsAndMalformedRequestsAreRefused) {
    int32_t handle = 77;
    EXPECT_EQ(host_call<svc::format_handle>(hv, "DATETIME", 8, &handle), HOST_ENOTFOUND);
    EXPECT_EQ(host_call<svc::format_handle>(hv, "TIMEX", 4, &handle), 0);  // only the length given counts
    EXPECT_EQ(host_call<svc::format_handle>(hv, nullptr, 4, &handle), HOST_EBADARG);
    char field[80];
    const int32_t time = handle_of(hv, "TIME");
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 8, 0, 0, field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 0, 0, time, field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 65, 0, time, field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 20, 10, time, field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 20, -1, time, field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 7, 0, handle_of(hv, "YYMMDD"), field), HOST_EBADARG);
    EXPECT_EQ(host_call<svc::double_to_text>(hv, 1.0, 8, 0, time, nullptr), HOST_EBADARG);
}

}  // namespace
