// Host datetimes to ODBC timestamps and back, to ISO text, and ISO text back
// to host datetimes the way a read of a driver's text of a timestamp makes
// them (the engine's ISO reader, then the date service): conversions the
// read and write paths run once per value. Prints the rate of each and the
// allocations made while they ran, which must be none; the last line is
// "ratio <structure conversions per second / 10,000,000>".
//   datetime_convert [--quick] [--count N]
// Fails (exit 1) when a conversion fails, a value does not come back, or
// anything is allocated; never because of the rates.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/query/time_fetch.h"
#include "engine/text/datetime_memo.h"
#include "engine/text/datetime_text.h"
#include "engine/text/text_datetime.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/module_form.h"
#include "platform/dravello/dravello_entry.h"
#include "platform/dravello/dravello_services.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

constexpr int64_t FULL_COUNT = 10000000;
constexpr int64_t QUICK_COUNT = 200000;
constexpr double TARGET_RATE = 10000000.0;
constexpr int32_t DECIMALS = 6;
// The values cycle through a ring that stays in the cache, as a row buffer would.
constexpr size_t RING = 1 << 16;
constexpr size_t TEXT_RING = 256;
constexpr size_t ISO_BYTES = 20 + DECIMALS;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Datetimes spread over 1582 to 9999, with microseconds.
std::vector<double> sample_datetimes() {
    const double first = -138061.0 * 86400;   // 1582-01-01
    const double last = 2936549.0 * 86400;    // 10000-01-01
    std::mt19937_64 rng(1960);
    std::uniform_real_distribution<double> spread(first, last);
    std::vector<double> values(RING);
    for (double& v : values) v = std::round(spread(rng) * 1e6) / 1e6;
    return values;
}

void print_rate(const char* what, int64_t count, double seconds) {
    std::printf("%-16s %12.0f conversions/s  (%.3f s)\n", what, static_cast<double>(count) / seconds, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t count = FULL_COUNT;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) count = QUICK_COUNT;
        else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) count = std::atoll(argv[++i]);
        else {
            std::fprintf(stderr, "usage: datetime_convert [--quick] [--count N]\n");
            return 2;
        }
    }
    if (count <= 0) count = QUICK_COUNT;

    host_vector* hv = standin::host_start();
    mcn_main(hv, nullptr);
    host_pool* pool = nullptr;
    if (host_call<svc::pool_create>(hv, &pool, 4096, 4096, 2, hv->task) != 0) return 1;
    auto vector = std::make_unique<dbms_vector>();
    std::memset(vector->bytes, 0, sizeof vector->bytes);
    vector->set_slot(SLOT_ENG_POOL, pool);
    if (dravello_entry(vector.get(), 0) != 0) return 1;

    const std::vector<double> values = sample_datetimes();
    std::vector<odbc_timestamp> stamps(RING);
    std::vector<double> back(RING);
    std::vector<char> texts(TEXT_RING * ISO_BYTES);
    int64_t failures = 0;
    const size_t mask = RING - 1;
    // The texts a driver hands over, written before anything is measured.
    std::vector<char> read_texts(RING * ISO_BYTES);
    for (size_t i = 0; i < RING; ++i)
        failures += dt_to_iso_datetime(vector.get(), values[i], DT_DATETIME, DECIMALS, &read_texts[i * ISO_BYTES]) != 0;
    std::vector<double> from_text(RING);
    const int64_t allocations_before = standin::allocations_made();

    auto start = clock_type::now();
    for (int64_t i = 0; i < count; ++i)
        failures += dt_to_odbc_timestamp(values[i & mask], DT_DATETIME, DECIMALS, &stamps[i & mask]);
    const double to_seconds = seconds_since(start);

    start = clock_type::now();
    for (int64_t i = 0; i < count; ++i)
        failures += dt_from_odbc_timestamp(&stamps[i & mask], &back[i & mask], DT_DATETIME);
    const double from_seconds = seconds_since(start);

    start = clock_type::now();
    for (int64_t i = 0; i < count; ++i)
        failures += dt_to_iso_datetime(vector.get(), values[i & mask], DT_DATETIME, DECIMALS,
                                       &texts[(i % TEXT_RING) * ISO_BYTES]) != 0;
    const double iso_seconds = seconds_since(start);

    // The ISO reader alone, then the whole way from the text to the host.
    start = clock_type::now();
    int64_t read_sum = 0;
    for (int64_t i = 0; i < count; ++i) {
        iso_datetime parts;
        failures += iso_datetime_read(&read_texts[(i & mask) * ISO_BYTES], ISO_BYTES, iso_shape::datetime, &parts) !=
                    iso_text::value;
        read_sum += parts.seconds;
    }
    const double reader_seconds = seconds_since(start);

    start = clock_type::now();
    for (int64_t i = 0; i < count; ++i) {
        odbc_timestamp ts;
        const size_t k = i & mask;
        if (timestamp_text_read(&read_texts[k * ISO_BYTES], ISO_BYTES, &ts) != date_text::date) ++failures;
        else failures += dt_from_odbc_timestamp(&ts, &from_text[k], DT_DATETIME, nullptr);
    }
    const double from_text_seconds = seconds_since(start);

    const int64_t allocations = standin::allocations_made() - allocations_before;

    // Each value came back to within half its last kept digit (and the
    // double's own precision).
    int64_t mismatches = 0;
    for (size_t i = 0; i < RING && static_cast<int64_t>(i) < count; ++i) {
        const double ulp = std::nextafter(std::fabs(values[i]), INFINITY) - std::fabs(values[i]);
        if (std::fabs(back[i] - values[i]) > 0.5e-6 + 2 * ulp) ++mismatches;
        if (std::fabs(from_text[i] - values[i]) > 0.5e-6 + 2 * ulp) ++mismatches;
    }
    if (read_sum < 0) ++mismatches;  // keeps the reader's loop

    std::printf("datetime_convert: %lld values, %d decimals\n", static_cast<long long>(count), DECIMALS);
    print_rate("to timestamp", count, to_seconds);
    print_rate("from timestamp", count, from_seconds);
    print_rate("to ISO text", count, iso_seconds);
    print_rate("ISO text read", count, reader_seconds);
    print_rate("from ISO text", count, from_text_seconds);
    std::printf("%-16s %12lld\n", "allocations", static_cast<long long>(allocations));
    std::printf("%-16s %12lld\n", "failed", static_cast<long long>(failures + mismatches));
    const double structure_rate = 2.0 * static_cast<double>(count) / (to_seconds + from_seconds);
    std::printf("ratio %.3f\n", structure_rate / TARGET_RATE);

    eng_term(vector.get());
    host_call<svc::pool_destroy>(hv, pool);
    standin::host_stop();
    mcn_main(nullptr, nullptr);
    return allocations == 0 && failures == 0 && mismatches == 0 ? 0 : 1;
}
