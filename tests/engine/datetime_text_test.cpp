// The ISO reader against texts made from known parts, in every shape a
// driver or a CSV field holds: years of four digits and more, negative and
// BC years, a blank or 'T' before the time, hours of one to four digits in
// a time, no seconds, 0 to 12 fraction digits, blanks and zeros around it.
// Each text's parts come back; the same text with one field broken (a
// month, day, minute or second out of range, a digit or a separator
// replaced, a point without digits, an hour past the day in a datetime) is
// refused. Seeded: a failure names its seed and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/text/datetime_text.h"

namespace {

struct made {
    std::string text;
    iso_shape shape;
    iso_datetime parts;
    // Where the fields lie in the text, for breaking one.
    std::vector<size_t> digits, separators;
    size_t month_at = std::string::npos, day_at = std::string::npos, minute_at = std::string::npos,
           second_at = std::string::npos, hour_at = std::string::npos, time_end = std::string::npos;
};

class text_maker {
public:
    explicit text_maker(uint64_t seed) : rng_(seed) {}

    made next() {
        made m;
        const int kind = pick(0, 2);
        m.shape = kind == 0 ? iso_shape::date : kind == 1 ? iso_shape::datetime : iso_shape::time;
        m.text.append(static_cast<size_t>(pick(0, 8) == 0 ? pick(1, 2) : 0), ' ');
        const bool dated = m.shape != iso_shape::time || pick(0, 4) == 0;
        bool bc = false;
        if (dated) {
            int64_t year = pick(0, 9) < 8 ? pick(1000, 9999) : pick(0, 1) ? pick(0, 999) : pick(10000, 999999999);
            const bool negative = m.shape != iso_shape::time && pick(0, 12) == 0;
            bc = !negative && m.shape != iso_shape::time && year > 0 && pick(0, 12) == 0;
            if (negative) m.text += '-';
            add_number(m, year, 4);
            separator(m, '-');
            m.month_at = m.text.size();
            const int month = pick(1, 12), day = pick(1, 31);
            add_number(m, month, 2);
            separator(m, '-');
            m.day_at = m.text.size();
            add_number(m, day, 2);
            m.parts.year = negative ? -year : bc ? 1 - year : year;
            m.parts.month = month;
            m.parts.day = day;
            m.parts.has_date = m.shape != iso_shape::time;
        }
        const bool timed = m.shape == iso_shape::time || (m.shape == iso_shape::datetime && pick(0, 3) != 0);
        if (timed) {
            if (dated) separator(m, pick(0, 1) ? ' ' : 'T');
            const int64_t hour = m.shape == iso_shape::time && pick(0, 3) == 0 ? pick(0, 9999) : pick(0, 23);
            m.hour_at = m.text.size();
            add_number(m, hour, m.shape == iso_shape::time ? pick(1, 2) : 2);
            separator(m, ':');
            m.minute_at = m.text.size();
            const int minute = pick(0, 59);
            add_number(m, minute, 2);
            int second = 0, nanos = 0;
            if (m.shape != iso_shape::time || pick(0, 5) != 0) {
                separator(m, ':');
                m.second_at = m.text.size();
                second = pick(0, 59);
                add_number(m, second, 2);
                const int n = pick(0, 3) == 0 ? 0 : pick(1, 12);
                if (n > 0) {
                    separator(m, '.');
                    for (int k = 0; k < n; ++k) {
                        const int d = pick(0, 9);
                        if (k < 9) nanos = 10 * nanos + d;
                        m.digits.push_back(m.text.size());
                        m.text += static_cast<char>('0' + d);
                    }
                    for (int k = n; k < 9; ++k) nanos *= 10;
                }
            }
            m.time_end = m.text.size();
            m.parts.seconds = 3600 * hour + 60 * minute + second;
            m.parts.nanos = nanos;
            m.parts.has_time = true;
        }
        if (bc) m.text += pick(0, 1) ? " BC" : " bc";
        const int tail = pick(0, 6) == 0 ? pick(1, 3) : 0;
        for (int k = 0; k < tail; ++k) m.text += pick(0, 1) ? ' ' : '\0';
        return m;
    }

    // The text with one field broken: no reading of it is a value.
    std::string broken(const made& m) {
        std::string t = m.text;
        for (;;) {
            switch (pick(0, 7)) {
            case 0:
                if (m.month_at == std::string::npos || m.shape == iso_shape::time) break;
                t.replace(m.month_at, 2, pick(0, 1) ? "13" : "00");
                return t;
            case 1:
                if (m.day_at == std::string::npos || m.shape == iso_shape::time) break;
                t.replace(m.day_at, 2, pick(0, 1) ? "32" : "00");
                return t;
            case 2:
                if (m.minute_at == std::string::npos) break;
                t.replace(m.minute_at, 2, "60");
                return t;
            case 3:
                if (m.second_at == std::string::npos) break;
                t.replace(m.second_at, 2, "60");
                return t;
            case 4:
                t[m.digits[static_cast<size_t>(pick(0, static_cast<int64_t>(m.digits.size()) - 1))]] = 'x';
                return t;
            case 5:
                if (m.separators.empty()) break;
                t[m.separators[static_cast<size_t>(pick(0, static_cast<int64_t>(m.separators.size()) - 1))]] = '/';
                return t;
            case 6:
                if (m.second_at == std::string::npos || t[m.time_end - 1] == '.' ||
                    m.time_end != m.second_at + 2)
                    break;
                t.insert(m.time_end, ".");
                return t;
            default:
                if (m.shape != iso_shape::datetime || m.hour_at == std::string::npos) break;
                t.replace(m.hour_at, 2, std::to_string(pick(24, 99)));
                return t;
            }
        }
    }

private:
    int64_t pick(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }

    void add_number(made& m, int64_t v, int width) {
        std::string digits = std::to_string(v);
        if (digits.size() < static_cast<size_t>(width)) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
        for (char d : digits) {
            m.digits.push_back(m.text.size());
            m.text += d;
        }
    }

    void separator(made& m, char c) {
        // A blank before the time is not broken into '/' (a date alone may
        // not be followed by anything; that is the time's own case).
        if (c != ' ' && c != 'T') m.separators.push_back(m.text.size());
        m.text += c;
    }

    std::mt19937_64 rng_;
};

std::string shown(const std::string& text) {
    std::string s;
    for (char c : text) s += c == '\0' ? std::string("\\0") : std::string(1, c);
    return s;
}

TEST(IsoText, ReadsEveryShapeItsWritersMakeAndRefusesEachBrokenField) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    text_maker maker(seed);
    for (int round = 0; round < 20000; ++round) {
        const made m = maker.next();
        iso_datetime got;
        ASSERT_EQ(iso_datetime_read(m.text.data(), m.text.size(), m.shape, &got), iso_text::value) << shown(m.text);
        if (m.shape != iso_shape::time) {
            ASSERT_EQ(got.year, m.parts.year) << shown(m.text);
            ASSERT_EQ(got.month, m.parts.month) << shown(m.text);
            ASSERT_EQ(got.day, m.parts.day) << shown(m.text);
        }
        ASSERT_EQ(got.has_date, m.parts.has_date) << shown(m.text);
        ASSERT_EQ(got.has_time, m.parts.has_time) << shown(m.text);
        ASSERT_EQ(got.seconds, m.parts.seconds) << shown(m.text);
        ASSERT_EQ(got.nanos, m.parts.nanos) << shown(m.text);
        const std::string bad = maker.broken(m);
        ASSERT_NE(iso_datetime_read(bad.data(), bad.size(), m.shape, &got), iso_text::value)
            << shown(m.text) << " broken as " << shown(bad);
    }
}

}  // namespace
