#include "engine/text/datetime_text.h"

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

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool word_is(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p == end || lower(*p) != *word) return false;
    return p == end;
}

// [-]Y{4,9}-MM-DD at *p; *p moves past it.
bool read_date(const char*& p, const char* end, iso_datetime* out) {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    int64_t year = 0;
    const char* y = q;
    while (q < end && digit(*q) && q - y < 9) year = 10 * year + (*q++ - '0');
    if (q - y < 4 || q == end || *q != '-') return false;
    int64_t month = 0, day = 0;
    if (!digits(q + 1, end, 2, &month) || end - q < 6 || q[3] != '-' || !digits(q + 4, end, 2, &day)) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    out->year = negative ? -year : year;
    out->month = static_cast<int32_t>(month);
    out->day = static_cast<int32_t>(day);
    out->has_date = true;
    p = q + 6;
    return true;
}

// H{1,4}:MM[:SS[.f{1,9}]] at *p; *p moves past it.
bool read_time(const char*& p, const char* end, iso_datetime* out) {
    const char* q = p;
    int64_t hours = 0;
    const char* h = q;
    while (q < end && digit(*q) && q - h < 4) hours = 10 * hours + (*q++ - '0');
    if (q == h || q == end || *q != ':') return false;
    int64_t minutes = 0, seconds = 0, nanos = 0;
    if (!digits(q + 1, end, 2, &minutes)) return false;
    q += 3;
    if (q < end && *q == ':') {
        if (!digits(q + 1, end, 2, &seconds)) return false;
        q += 3;
        if (q < end && *q == '.') {
            ++q;
            int n = 0;
            // Digits past the nanosecond are dropped: the host rounds to the
            // microsecond, and a cut there keeps the side of every half
            // (rounding here first would round .12345649999 up twice).
            for (; q < end && digit(*q); ++q, ++n)
                if (n < 9) nanos = 10 * nanos + (*q - '0');
            if (n == 0) return false;
            for (; n < 9; ++n) nanos *= 10;
        }
    }
    if (minutes > 59 || seconds > 59) return false;
    out->seconds = 3600 * hours + 60 * minutes + seconds;
    out->nanos = static_cast<int32_t>(nanos);
    out->has_time = true;
    p = q;
    return true;
}

}  // namespace

iso_text iso_datetime_read(const char* text, size_t length, iso_shape shape, iso_datetime* out) {
    *out = iso_datetime{};
    if (!text) return iso_text::not_iso;
    const char* p = text;
    const char* end = text + length;
    while (end > p && (end[-1] == ' ' || end[-1] == 0)) --end;
    while (p < end && *p == ' ') ++p;
    if (shape != iso_shape::time) {
        const char* w = p < end && (*p == '-' || *p == '+') ? p + 1 : p;
        if (word_is(w, end, "infinity")) return iso_text::infinite;
    }
    if (shape == iso_shape::time) {
        // A date in front of the time: the time is what the column means.
        const char* q = p;
        iso_datetime date;
        if (read_date(q, end, &date) && q < end && (*q == ' ' || *q == 'T')) p = q + 1;
        if (!read_time(p, end, out)) return iso_text::not_iso;
        return p == end ? iso_text::value : iso_text::not_iso;
    }
    if (!read_date(p, end, out)) return iso_text::not_iso;
    if (shape == iso_shape::datetime && p < end && (*p == ' ' || *p == 'T') && p + 1 < end && digit(p[1])) {
        ++p;
        if (!read_time(p, end, out) || out->seconds >= 86400) return iso_text::not_iso;
    }
    // The era of a year before 1 AD as PostgreSQL writes it.
    if (end - p == 3 && p[0] == ' ' && lower(p[1]) == 'b' && lower(p[2]) == 'c' && out->year > 0) {
        out->year = 1 - out->year;
        p = end;
    }
    return p == end ? iso_text::value : iso_text::not_iso;
}
