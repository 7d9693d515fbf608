// A bounded fuzz of the ISO text writers: random bit patterns, values at the
// edges of the calendar and of whole days, every kind, decimals and target.
// Each text goes into a heap buffer of exactly its documented size followed
// by guard bytes: nothing may be written past the size, and what is written
// has the ISO shape. Under AddressSanitizer the guard is poisoned as well,
// so a read of it traps too.
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "datetime_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GUARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GUARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GUARD_POISON(p, n) ((void)(p), (void)(n))
#define GUARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using namespace dt_test;

constexpr int GUARD = 16;
constexpr auto TIME_LIMIT = std::chrono::seconds(2);
constexpr int MOST_ROUNDS = 3000000;

double interesting_value(std::mt19937_64& rng) {
    static const double edges[] = {
        0, -0.0, 86400, 86399.9999999999, -1e-300, 1e-300, 5e-10, -5e-10, 0.5, -0.5,
        datetime_of(1582y / January / 1, 0), datetime_of(1581y / December / 31, 86399.9999),
        datetime_of(9999y / December / 31, 86399.9999999), datetime_of(20000y / December / 31, 86399.9999999),
        static_cast<double>(days_of(20000y / December / 31)), static_cast<double>(days_of(1582y / January / 1)),
        static_cast<double>(days_of(10000y / January / 1)), 1e15, -1e15, 1e300, -1e300, 4.9e-324,
    };
    double v;
    switch (rng() % 5) {
        case 0: {
            const uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case 1: return edges[rng() % std::size(edges)];
        case 2: return edges[rng() % std::size(edges)] + std::ldexp(static_cast<double>(rng() % 2001) - 1000.0, -30);
        case 3: return std::uniform_real_distribution<double>(-1.2e10, 6.0e11)(rng);
        default: return std::uniform_real_distribution<double>(-3000000.0, 7000000.0)(rng);
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "yyyy-mm-dd": each position a digit or the separator.
bool date_shape(const char* t) {
    for (int i = 0; i < 10; ++i)
        if (i == 4 || i == 7 ? t[i] != '-' : !is_digit(t[i])) return false;
    return true;
}
// "hh:mm:ss" and, when decimals > 0, a point and that many digits.
bool time_shape(const char* t, int decimals) {
    for (int i = 0; i < 8; ++i)
        if (i == 2 || i == 5 ? t[i] != ':' : !is_digit(t[i])) return false;
    if (decimals == 0) return true;
    if (t[8] != '.') return false;
    for (int i = 0; i < decimals; ++i)
        if (!is_digit(t[9 + i])) return false;
    return true;
}

struct guarded_text {
    explicit guarded_text(size_t size) : size(size), bytes(new char[size + GUARD]) {
        std::memset(bytes.get(), '#', size + GUARD);
        GUARD_POISON(bytes.get() + size, GUARD);
    }
    ~guarded_text() { GUARD_UNPOISON(bytes.get() + size, GUARD); }
    guarded_text(const guarded_text&) = delete;
    guarded_text& operator=(const guarded_text&) = delete;
    bool guard_intact() const {
        GUARD_UNPOISON(bytes.get() + size, GUARD);
        bool intact = true;
        for (size_t i = size; i < size + GUARD; ++i) intact = intact && bytes[i] == '#';
        GUARD_POISON(bytes.get() + size, GUARD);
        return intact;
    }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

using IsoFuzz = datetime_host;

TEST_F(IsoFuzz, WritersStayInTheirBuffersAndWriteIsoShapes) {
    std::mt19937_64 rng(20240229);
    const auto until = std::chrono::steady_clock::now() + TIME_LIMIT;
    int rounds = 0;
    for (; rounds < MOST_ROUNDS && std::chrono::steady_clock::now() < until; ++rounds) {
        const double v = interesting_value(rng);
        const int32_t kind = static_cast<int32_t>(rng() % 7) - 1;
        const int32_t decimals = static_cast<int32_t>(rng() % 15) - 3;
        const int32_t target = static_cast<int32_t>(rng() % 3);

        // The datetime writer: 19 bytes, or 20 + decimals.
        const bool valid_decimals = decimals >= 0 && decimals <= 9;
        guarded_text dt(valid_decimals ? (decimals == 0 ? 19 : 20 + static_cast<size_t>(decimals)) : 0);
        const int32_t rc = dt_to_iso_datetime(vector.get(), v, kind, decimals, dt.bytes.get());
        ASSERT_TRUE(dt.guard_intact()) << "datetime writer overran: v=" << v << " kind=" << kind << " n=" << decimals;
        if (rc == 0) {
            ASSERT_TRUE(valid_decimals);
            ASSERT_TRUE(date_shape(dt.bytes.get()) && dt.bytes[10] == ' ' && time_shape(dt.bytes.get() + 11, decimals))
                << std::string(dt.bytes.get(), dt.size);
        } else {
            ASSERT_TRUE(rc == 1 || rc == NUM_TOO_WIDE) << rc;
        }

        // The date-or-time writer: 10 bytes of date or 16 of time, in a
        // buffer sized for the longer.
        guarded_text dot(16);
        const int32_t rc2 = dt_to_iso_date_or_time(vector.get(), v, kind, decimals, dot.bytes.get(), target);
        ASSERT_TRUE(dot.guard_intact()) << "date-or-time writer overran: v=" << v << " kind=" << kind;
        if (rc2 == 0 || rc2 == DT_DATETIME_CUT) {
            const bool as_date = kind == DT_DATE || (kind == DT_DATETIME && target == DT_TARGET_DATE);
            if (as_date) ASSERT_TRUE(date_shape(dot.bytes.get()) && dot.bytes[10] == '#');
            else ASSERT_TRUE(time_shape(dot.bytes.get(), 7)) << std::string(dot.bytes.get(), 16);
            ASSERT_EQ(rc2 == DT_DATETIME_CUT, kind == DT_DATETIME || (kind == DT_DATE && rc2 != 0));
        } else {
            ASSERT_TRUE(rc2 == 1 || rc2 == NUM_TOO_WIDE) << rc2;
        }
    }
    EXPECT_GT(rounds, 1000);
}

}  // namespace
