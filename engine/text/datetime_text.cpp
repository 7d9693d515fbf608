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

// Two digits at p, or -1.
[[gnu::always_inline]] inline int two_digits(const char* p) {
    const unsigned a = static_cast<unsigned char>(p[0]) - '0', b = static_cast<unsigned char>(p[1]) - '0';
    return a < 10 && b < 10 ? static_cast<int>(10 * a + b) : -1;
}

// HH:MM:SS[.f...] filling [p, end) exactly, a two-digit hour: what every
// driver here writes. False for any other text, which the general reader
// then reads (or refuses) as before; the fields are written only on true.
[[gnu::always_inline]] inline bool read_plain_time(const char* p, const char* end, iso_datetime* out) {
    if (end - p < 8 || p[2] != ':' || p[5] != ':') return false;
    const int hours = two_digits(p), minutes = two_digits(p + 3), seconds = two_digits(p + 6);
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return false;
    int64_t nanos = 0;
    p += 8;
    if (p < end) {
        if (*p != '.' || end - p < 2) return false;
        int n = 0;
        for (++p; p < end; ++p, ++n) {
            const unsigned d = static_cast<unsigned char>(*p) - '0';
            if (d > 9) return false;
            if (n < 9) nanos = 10 * nanos + d;
        }
        for (; n < 9; ++n) nanos *= 10;
    }
    out->seconds = 3600 * hours + 60 * minutes + seconds;
    out->nanos = static_cast<int32_t>(nanos);
    out->has_time = true;
    return true;
}

// The shapes the drivers write, read at their fixed places: YYYY-MM-DD,
// then for a datetime ' ' or 'T' and a plain time, filling [p, end)
// exactly. False leaves the text to the general reader (a longer or
// negative year, an era, a time of another shape, anything it refuses);
// true gives what the general reader gives, every field written.
[[gnu::always_inline]] inline bool read_plain(const char* p, const char* end, iso_shape shape, iso_datetime* out) {
    if (shape == iso_shape::time) {
        if (!read_plain_time(p, end, out)) return false;
        out->year = 0;
        out->month = out->day = 0;
        out->has_date = false;
        return true;
    }
    if (end - p < 10 || p[4] != '-' || p[7] != '-') return false;
    const int high = two_digits(p), low = two_digits(p + 2), month = two_digits(p + 5), day = two_digits(p + 8);
    if (high < 0 || low < 0 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (end - p > 10) {
        if (shape != iso_shape::datetime || (p[10] != ' ' && p[10] != 'T')) return false;
        if (!read_plain_time(p + 11, end, out) || out->seconds >= 86400) return false;
    } else {
        out->seconds = 0;
        out->nanos = 0;
        out->has_time = false;
    }
    out->year = 100 * high + low;
    out->month = month;
    out->day = day;
    out->has_date = true;
    return true;
}

}  // namespace

iso_text iso_datetime_read(const char* text, size_t length, iso_shape shape, iso_datetime* out) {
    // A text of a plain shape begins and ends with a digit: nothing to trim.
    if (text && read_plain(text, text + length, shape, out)) return iso_text::value;
    *out = iso_datetime{};
    if (!text) return iso_text::not_iso;
    const char* p = text;
    const char* end = text + length;
    while (end > p && (end[-1] == ' ' || end[-1] == 0)) --end;
    while (p < end && *p == ' ') ++p;
    if (read_plain(p, end, shape, out)) return iso_text::value;
    *out = iso_datetime{};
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

iso_text iso_datetime_read_whole(const char* text, size_t length, iso_shape shape, iso_datetime* out) {
    if (text && read_plain(text, text + length, shape, out)) return iso_text::value;
    *out = iso_datetime{};
    if (!text) return iso_text::not_iso;
    const char* p = text;
    const char* const end = text + length;
    if (shape == iso_shape::time) return read_time(p, end, out) && p == end ? iso_text::value : iso_text::not_iso;
    if (!read_date(p, end, out)) return iso_text::not_iso;
    if (shape == iso_shape::datetime && p < end && (*p == ' ' || *p == 'T')) {
        ++p;
        if (!read_time(p, end, out) || out->seconds >= 86400) return iso_text::not_iso;
    }
    return p == end ? iso_text::value : iso_text::not_iso;
}
