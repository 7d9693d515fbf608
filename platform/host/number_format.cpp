// The host's w.d number format: the value right-aligned in the width with
// as many of the decimals as fit, the way the host shortens a number that
// is too wide for its decimals; a value that fits in no way is refused.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

constexpr int32_t MOST_WIDTH = 32;

int32_t format_value_service(int32_t width, int32_t decimals, const double* value, char* output,
                             int32_t output_size, void*, int32_t) {
    if (!value || !output || width < 1 || width > MOST_WIDTH || output_size < width || decimals < 0) return HOST_EBADARG;
    if (!std::isfinite(*value)) return HOST_EBADARG;
    char text[64];
    for (int32_t d = decimals < width ? decimals : width - 1; d >= 0; --d) {
        const int n = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(d), *value);
        if (n > 0 && n <= width) {
            std::memset(output, ' ', static_cast<size_t>(output_size));
            std::memcpy(output + width - n, text, static_cast<size_t>(n));
            return 0;
        }
    }
    return HOST_EBADARG;
}

}  // namespace

void number_format_start() { serve<svc::format_value>(&format_value_service); }

}  // namespace standin::detail
