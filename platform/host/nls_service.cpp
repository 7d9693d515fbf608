// The NLS service of the toolkit. The standard transcoders are made on
// first use for the running host's session encoding and kept until the host
// stops. Test faults: "toolkit_nls" (no NLS service), "nls_numbers" (no
// number service), "nls_transcoder:<role>" (no transcoder in that role).
#include "platform/host/nls_service.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/encodings.h"
#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/transcode.h"

namespace standin::detail {
namespace {

// Roles 0 to ROLE_COUNT-1 are the standard transcoders callers may ask for. The slot after them,
// SIZING, serves only the output-size query, and standard_transcoder cannot reach it because its
// range check stops below ROLE_COUNT.
constexpr int ROLE_COUNT = 5;
constexpr int SIZING = ROLE_COUNT;  // the transcoder behind the size query

std::mutex g_mutex;
// There is one kept transcoder per role plus the sizing slot. Each is null until first use, is
// reset to null by nls_stop, and is guarded by g_mutex.
std::array<host_transcoder*, ROLE_COUNT + 1> g_kept{};

// Makes the transcoder for a slot on the first call and returns the same one afterwards. The two
// to-UTF-16 roles convert from the session encoding into UTF-16; every other slot, SIZING
// included, converts UTF-16 into the session encoding. The lock keeps two threads from both making
// one for the same slot.
host_transcoder* kept_transcoder(int index) {
    std::lock_guard lock(g_mutex);
    if (!g_kept[index]) {
        const bool to_utf16 = index == NLS_TC_TO_UTF16_PREFERRED || index == NLS_TC_TO_UTF16_DEFAULT;
        g_kept[index] = to_utf16 ? transcoder_new_kept(session_encoding(), ENC_UTF16)
                                 : transcoder_new_kept(ENC_UTF16, session_encoding());
    }
    return g_kept[index];
}

// ---- number service ------------------------------------------------------

// Copies an ASCII text into UTF-16 when it fits.
int32_t put_units(const char* text, int n, uint16_t* out, int32_t capacity, int32_t* units) {
    // The needed count is reported even when the text does not fit, so a caller told
    // NLS_NUMBUF_SMALL can retry with that capacity; no terminator is written.
    if (units) *units = n;
    if (n > capacity || !out) return NLS_NUMBUF_SMALL;
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return 0;
}

// The first matching flag wins in this order, so GENERAL beats the hex and exponent flags when
// several are set; with no conversion flag the result is fixed-point.
char conversion_of(uint32_t flags) {
    if (flags & NUMFMT_GENERAL) return 'g';
    if (flags & NUMFMT_GENERAL_UPPER) return 'G';
    if (flags & NUMFMT_HEX_LOWER) return 'a';
    if (flags & NUMFMT_HEX_UPPER) return 'A';
    if (flags & NUMFMT_EXP_LOWER) return 'e';
    if (flags & NUMFMT_EXP_UPPER) return 'E';
    return 'f';
}

int32_t format_double(host_number_service* /*ns*/, double value, int32_t width, int32_t precision, uint32_t flags,
                      uint16_t* out, int32_t capacity, int32_t* units) {
    std::string fmt = "%";
    if (flags & NUMFMT_LEFT) fmt += '-';
    if (flags & NUMFMT_PLUS) fmt += '+';
    if (flags & NUMFMT_SPACE) fmt += ' ';
    if (flags & NUMFMT_ZERO) fmt += '0';
    if (flags & (NUMFMT_ALT | NUMFMT_KEEP_ZEROS)) fmt += '#';
    fmt += "*.*";
    fmt += conversion_of(flags);
    // The text is measured first with a null buffer, then written into a string one byte longer to
    // hold snprintf's terminator. A negative width is passed as 0, and a negative precision is
    // left to printf, which treats it as omitted. Example: width 8, precision 2, value 3.14159 and
    // no flags give "%*.*f" and "    3.14", so n is 8.
    const int n = std::snprintf(nullptr, 0, fmt.c_str(), width > 0 ? width : 0, precision, value);
    if (n < 0) return HOST_EBADARG;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt.c_str(), width > 0 ? width : 0, precision, value);
    return put_units(text.c_str(), n, out, capacity, units);
}

int32_t parse_in_radix(const uint16_t* text, int32_t units, int32_t radix, int64_t* value, int32_t* used) {
    if (used) *used = 0;
    // Only radixes 2 to 16 are accepted, since digits go up to 'f'. Leading blanks and one sign
    // are skipped, and parsing stops at the first unit that is non-ASCII or not a digit of the
    // radix; *used tells how far it got. Example: "  -1f" in radix 16 gives -31 with used 5.
    if (!text || units < 0 || radix < 2 || radix > 16) return HOST_EBADARG;
    int32_t i = 0;
    while (i < units && text[i] == ' ') ++i;
    bool negative = false;
    if (i < units && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const int32_t first_digit = i;
    uint64_t v = 0;
    for (; i < units && text[i] < 0x80; ++i) {
        const int c = std::tolower(static_cast<int>(text[i]));
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
        if (d >= radix) break;
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    }
    // If no digit follows the blanks and sign the call is refused, so a lone "-" or an empty text
    // is an error.
    if (i == first_digit) return HOST_EBADARG;
    if (value) *value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (used) *used = i;
    return 0;
}

int32_t parse_code(host_number_service* /*ns*/, const uint16_t* text, int32_t units, int32_t radix, int64_t* value,
                   int32_t* used) {
    // A radix of 0 means octal here, where parse_integer takes it as decimal.
    return parse_in_radix(text, units, radix == 0 ? 8 : radix, value, used);
}

int32_t parse_integer(host_number_service* /*ns*/, const uint16_t* text, int32_t units, int32_t radix,
                      int64_t* value, int32_t* used) {
    return parse_in_radix(text, units, radix == 0 ? 10 : radix, value, used);
}

int32_t format_integer(host_number_service* /*ns*/, int64_t value, int32_t width, int32_t min_digits, uint32_t flags,
                       uint16_t* out, int32_t capacity, int32_t* units) {
    char text[64];
    // A width or minimum digit count outside 1 to 39 falls back to no width and one digit, which
    // keeps the text within the 64-byte buffer.
    const int n = std::snprintf(text, sizeof text, (flags & NUMFMT_LEFT) ? "%-*.*lld" : "%*.*lld",
                                width > 0 && width < 40 ? width : 0, min_digits > 0 && min_digits < 40 ? min_digits : 1,
                                static_cast<long long>(value));
    return put_units(text, n, out, capacity, units);
}

constexpr host_number_service_ops k_number_ops = {&format_double, &parse_code, &parse_integer, &format_integer};
host_number_service g_numbers{&k_number_ops};

// ---- the NLS service -----------------------------------------------------

host_number_service* number_service(host_nls_service* /*nls*/) {
    return fault_status("nls_numbers") ? nullptr : &g_numbers;
}

host_transcoder* standard_transcoder(host_nls_service* /*nls*/, int32_t role) {
    if (role < 0 || role >= ROLE_COUNT) return nullptr;
    // Each role has its own fault name, such as "nls_transcoder:2".
    if (fault_status("nls_transcoder:" + std::to_string(role))) return nullptr;
    return kept_transcoder(role);
}

int32_t utf16_output_size(host_nls_service* /*nls*/, const uint16_t* src, int64_t src_bytes, int64_t* out_bytes) {
    if (out_bytes) *out_bytes = 0;
    if (!out_bytes || src_bytes < 0 || (src_bytes > 0 && !src)) return HOST_EBADARG;
    host_transcoder* tc = kept_transcoder(SIZING);
    if (!tc) return HOST_EBADARG;
    transcode_status status{2, 0, 0};
    int64_t written = 0;
    // Only the byte count is wanted. With no output space, the transcoder either finishes (rc 0,
    // and its written count is the size) or reports TC_TOOSMALL with needed_bytes filled in; any
    // other code is passed back.
    const int32_t rc = tc->ops->convert(tc, src, src_bytes, nullptr, 0, &written, &status);
    if (rc != 0 && rc != TC_TOOSMALL) return rc;
    *out_bytes = rc == 0 ? written : status.needed_bytes;
    return 0;
}

constexpr host_nls_service_ops k_nls_ops = {&number_service, &standard_transcoder, &utf16_output_size};
host_nls_service g_nls{&k_nls_ops};

}  // namespace

host_nls_service* nls_service_object() { return fault_status("toolkit_nls") ? nullptr : &g_nls; }

// Frees every slot, the sizing one included, and nulls it so the next kept_transcoder call makes a
// fresh transcoder.
void nls_stop() {
    std::lock_guard lock(g_mutex);
    for (host_transcoder*& tc : g_kept) {
        transcoder_kept_free(tc);
        tc = nullptr;
    }
}

}  // namespace standin::detail
