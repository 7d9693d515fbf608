#include "engine/query/time_fetch.h"

#include <cstdio>
#include <cstring>

namespace {

bool digit(char ch) { return ch >= '0' && ch <= '9'; }

// n digits at p into *v.
bool digits(const char* p, const char* end, int n, int64_t* v) {
    if (end - p < n) return false;
    int64_t x = 0;
    for (int k = 0; k < n; ++k) {
        if (!digit(p[k])) return false;
        x = 10 * x + (p[k] - '0');
    }
    *v = x;
    return true;
}

}  // namespace

size_t time_text_length(const char* fetched) { return strnlen(fetched, TIME_TEXT_BYTES); }

bool time_from_text(const char* text, size_t length, double* seconds) {
    const char* p = text;
    const char* end = text + length;
    while (end > p && (end[-1] == ' ' || end[-1] == 0)) --end;
    int64_t y, mo, d;
    // A date in front of the time (a data source that keeps times as text
    // may hold a whole timestamp): the time is what the column means.
    if (end - p > 10 && digits(p, end, 4, &y) && p[4] == '-' && digits(p + 5, end, 2, &mo) && p[7] == '-' &&
        digits(p + 8, end, 2, &d) && (p[10] == ' ' || p[10] == 'T'))
        p += 11;
    int64_t hours = 0;
    const char* h = p;
    while (p < end && digit(*p) && p - h < 4) hours = 10 * hours + (*p++ - '0');
    if (p == h || p == end || *p != ':') return false;
    int64_t minutes = 0, secs = 0, nanos = 0;
    if (!digits(p + 1, end, 2, &minutes)) return false;
    p += 3;
    if (p < end && *p == ':') {
        if (!digits(p + 1, end, 2, &secs)) return false;
        p += 3;
        if (p < end && *p == '.') {
            ++p;
            int n = 0;
            while (p < end && digit(*p)) {
                if (++n > 9) return false;
                nanos = 10 * nanos + (*p++ - '0');
            }
            if (n == 0) return false;
            for (; n < 9; ++n) nanos *= 10;
        }
    }
    if (p != end || minutes > 59 || secs > 59) return false;
    const int64_t whole = 3600 * hours + 60 * minutes + secs;
    if (whole > 86400 || (whole == 86400 && nanos != 0)) return false;
    *seconds = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
    return true;
}

int64_t time_to_text(unsigned hour, unsigned minute, unsigned second, char* area) {
    const int n = std::snprintf(area, TIME_TEXT_BYTES, "%02u:%02u:%02u", hour, minute, second);
    return n < 0 ? 0 : n;
}
