// Bounded fuzz of the formatter with a fixed seed: random formats over typed
// arguments, each conversion checked against the C library's printf for the
// same directive (or the formatter's own rule where it differs on
// purpose), the full output and length checked, and the prefix property
// checked at random rooms in blocks of exactly that room. A second phase
// feeds malformed directives: they must come out as text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "host/status_codes.h"
#include "platform/host/utf16_text.h"
#include "text_test_support.h"

namespace {

using TextFormatFuzz = text_test::TextHost;
using text_test::expected_prefix;
using text_test::piece;

// A fixed seed draws the same formats every run, so the iteration number in a failure trace can be
// replayed.
constexpr uint32_t SEED = 20240611;
// The loop stops at whichever limit comes first, and at least 101 iterations must still have run.
constexpr int MAX_ITERATIONS = 20000;
constexpr auto TIME_LIMIT = std::chrono::seconds(3);

// The type of each argument slot. K_COUNT is a %n target that receives the length written so far.
enum kind { K_INT, K_LONG, K_LLONG, K_SIZE, K_DOUBLE, K_LDOUBLE, K_STR, K_STR16, K_COUNT };

// The argument list every generated format is run with: a format consumes
// a prefix of it, in order; what it does not consume is ignored.
const kind k_signature[] = {K_INT,    K_LONG,  K_DOUBLE, K_STR,   K_INT,  K_STR16, K_LDOUBLE, K_SIZE,
                            K_INT,    K_LLONG, K_DOUBLE, K_COUNT, K_INT,  K_STR,   K_DOUBLE,  K_STR16,
                            K_LDOUBLE, K_INT,  K_LONG,   K_COUNT};
// 20 slots. arguments keeps one array per type indexed by slot, so slot k's value lives in its own
// type's array, and entry k of the others goes unused.
constexpr size_t ARGS = std::size(k_signature);

struct arguments {
    int ints[ARGS];
    long longs[ARGS];
    long long llongs[ARGS];
    size_t sizes[ARGS];
    double doubles[ARGS];
    long double ldoubles[ARGS];
    const char* strs[ARGS];
    const uint16_t* strs16[ARGS];
    int counts[ARGS];
};

// Hands the 20 slots to text_vformat as a real variable argument list. The outer lambda picks each
// slot from the array of its type, and the inner C-variadic lambda turns them into a va_list.
// K_COUNT slots pass pointers into counts so %n can write back.
int32_t run(const char* format, char* out, int64_t room, int64_t* length, arguments& a) {
    return [&](auto... v) {
        return [&](const char* f, ...) {
            va_list args;
            va_start(args, f);
            const int32_t rc = text_vformat(f, out, room, length, args);
            va_end(args);
            return rc;
        }(format, v...);
    }(a.ints[0], a.longs[1], a.doubles[2], a.strs[3], a.ints[4], a.strs16[5], a.ldoubles[6], a.sizes[7], a.ints[8],
      a.llongs[9], a.doubles[10], &a.counts[11], a.ints[12], a.strs[13], a.doubles[14], a.strs16[15], a.ldoubles[16],
      a.ints[17], a.longs[18], &a.counts[19]);
}

// The first vsnprintf only measures. The second uses the copied list because a va_list cannot be
// read twice, and the extra byte for the nul is trimmed off.
std::string c_format(const char* spec, ...) {
    va_list args, again;
    va_start(args, spec);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, spec, args);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), spec, again);
    va_end(again);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}


// below(n) yields 0 to n-1 by modulo; chance(p) is true roughly p percent of the time.
struct generator {
    std::mt19937 rng{SEED};
    int below(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // Each allowed flag is included independently with one chance in five, in the order given.
    std::string flags(const char* allowed) {
        std::string f;
        for (const char* p = allowed; *p; ++p)
            if (chance(20)) f.push_back(*p);
        return f;
    }
    // One to six characters, each picked byte by byte from the table without its terminator, so
    // the non-ASCII bytes can come out alone.
    std::string literal() {
        static const char k_chars[] = "abc XYZ,;:=()[]0123456789\xC3\xA9";
        std::string s;
        for (int n = 1 + below(6); n > 0; --n) s.push_back(k_chars[below(static_cast<int>(sizeof k_chars) - 1)]);
        return s;
    }
};

const char* const k_strings[] = {"", "a", "hello", "Jos\xC3\xA9", "  padded  ", "0123456789abcdefghij"};
const std::u16string k_strings16[] = {u"", u"x", u"Jos\u00e9", u"\u65e5\u672c\u8a9e", u"a\U0001F600b", u"mixed \u00e9\u20ac"};

// Fills every slot of every type. Ints are small and signed 30% of the time, and doubles come 70%
// of the time from a list with signed zeros, infinity and tiny and huge values. Long doubles are a
// list value divided by 3. Counts start at -1, so a %n that never wrote is caught.
void fill_arguments(generator& g, arguments& a) {
    for (size_t k = 0; k < ARGS; ++k) {
        a.ints[k] = g.chance(30) ? g.below(200) - 100 : static_cast<int>(g.rng());
        a.longs[k] = static_cast<long>((static_cast<uint64_t>(g.rng()) << 32) | g.rng());
        a.llongs[k] = g.chance(50) ? g.below(1000) : static_cast<long long>((static_cast<uint64_t>(g.rng()) << 32) | g.rng());
        a.sizes[k] = (static_cast<size_t>(g.rng()) << g.below(32)) + g.rng();
        static const double k_doubles[] = {0.0, -0.0, 1.5, -2.25, 1e-7, 123456.789, 1e300, -1e-300, INFINITY, 0.1,
                                           99999.99999, 1e20};
        a.doubles[k] = g.chance(70) ? k_doubles[g.below(12)] : (static_cast<double>(g.rng()) - 2e9) / 977.0;
        a.ldoubles[k] = static_cast<long double>(k_doubles[g.below(12)]) / 3.0L;
        a.strs[k] = k_strings[g.below(6)];
        // Points into the static UTF-16 strings, which outlive every run.
        a.strs16[k] = reinterpret_cast<const uint16_t*>(k_strings16[g.below(6)].c_str());
        a.counts[k] = -1;
    }
}

// A width or precision given as '*' takes the int argument before the value.
struct star_field {
    int kind = 0;  // 0 none, 1 width, 2 precision
    int value = 0;
};

template <typename T>
std::string c_conversion(const std::string& spec, const star_field& star, T value) {
    // Puts the star value ahead of the converted value, the same order the formatter reads them.
    return star.kind ? c_format(spec.c_str(), star.value, value) : c_format(spec.c_str(), value);
}

// One conversion for argument k.
void conversion_for(generator& g, arguments& a, size_t k, const star_field& star, std::string& format, piece& out,
                    int64_t length_so_far, std::vector<std::pair<size_t, int64_t>>& counts) {
    // A star width gives "*"; otherwise half the time a fixed width from 0 to 29, otherwise none.
    const std::string width = star.kind == 1 ? "*" : g.chance(50) ? std::to_string(g.below(30)) : "";
    const bool has_prec = star.kind == 2 || g.chance(40);
    const std::string prec = star.kind == 2 ? ".*" : has_prec ? "." + std::to_string(g.below(12)) : "";
    std::string spec;
    switch (k_signature[k]) {
    case K_INT: {
        static const char k_convs[] = "diuxXoc";
        const char c = k_convs[g.below(star.kind == 2 ? 6 : 7)];  // no precision for %c
        if (c == 'c') {
            // Masks the value to 16 letters from 'A', so %c prints a plain character in both
            // formatters.
            a.ints[k] = 'A' + (a.ints[k] & 15);  // a printable character
            spec = "%" + g.flags("-") + width + "c";
            out.text = c_conversion(spec, star, a.ints[k]);
            break;
        }
        const char* mods[] = {"", "hh", "h"};
        const std::string mod = mods[g.below(3)];
        // '0' with a precision zero-fills here (C ignores it): not generated.
        spec = "%" + g.flags(has_prec ? "-+ #" : "-+ #0") + width + prec + mod + c;
        out.text = c_conversion(spec, star, a.ints[k]);
        break;
    }
    case K_LONG:
    case K_LLONG:
    case K_SIZE: {
        static const char k_convs[] = "diuxXo";
        const char c = k_convs[g.below(6)];
        const std::string mod = k_signature[k] == K_LONG ? "l" : k_signature[k] == K_LLONG ? "ll" : "z";
        spec = "%" + g.flags(has_prec ? "-+ #" : "-+ #0") + width + prec + mod + c;
        // Each integer kind passes its own array's value, so the C reference reads the same type
        // the modifier names.
        out.text = k_signature[k] == K_LONG    ? c_conversion(spec, star, a.longs[k])
                   : k_signature[k] == K_LLONG ? c_conversion(spec, star, a.llongs[k])
                                               : c_conversion(spec, star, a.sizes[k]);
        break;
    }
    case K_DOUBLE:
    case K_LDOUBLE: {
        static const char k_convs[] = "feEgGaA";
        const char c = k_convs[g.below(7)];
        std::string p = prec;
        if ((c == 'a' || c == 'A') && !has_prec) p = ".3";  // the default precision is 6 here, exact in C
        const bool is_long = k_signature[k] == K_LDOUBLE;
        spec = "%" + g.flags("-+ #0") + width + p + (is_long ? "L" : "") + c;
        // The C reference formats the long double's nearest double, and the expected text is built
        // from that.
        const double v = is_long ? static_cast<double>(a.ldoubles[k]) : a.doubles[k];
        std::string c_spec = spec;
        if (is_long) c_spec.erase(c_spec.find('L'), 1);  // the value is taken as a double
        out.text = c_conversion(c_spec, star, v);
        break;
    }
    case K_STR:
        spec = "%" + g.flags("-") + width + prec + "s";
        out.text = c_conversion(spec, star, a.strs[k]);
        break;
    // %ls has no C reference here. The expected text is the string's UTF-8 form, blank-padded to
    // the field width. A negative star width means left-justify with its absolute value, so "x"
    // with width -5 gives x then four blanks. No precision is generated for it.
    case K_STR16: {
        bool minus = g.chance(30);
        const std::string w = star.kind == 1 ? "*" : width;
        spec = std::string("%") + (minus ? "-" : "") + w + "ls";
        const uint16_t* s = a.strs16[k];
        size_t n = 0;
        while (s[n]) ++n;
        std::string text = standin::detail::utf8_of(s, n);
        int64_t field = star.kind == 1 ? star.value : w.empty() ? 0 : std::stoi(w);
        if (field < 0) {
            minus = true;
            field = -field;
        }
        const size_t f = static_cast<size_t>(field);
        if (text.size() < f) text = minus ? text + std::string(f - text.size(), ' ') : std::string(f - text.size(), ' ') + text;
        out.text = text;
        break;
    }
    // %n produces no text; the pair records which slot must receive the running length, checked
    // after the run.
    case K_COUNT:
        spec = "%n";
        out.text = "";
        counts.emplace_back(k, length_so_far);
        break;
    }
    format += spec;
    // Marks the piece as a conversion's output rather than literal text; expected_prefix receives
    // this along with the text.
    out.conversion = true;
}

// Each iteration builds a format over the first few slots and records the text each piece should
// produce. It then checks the whole output in a roomy buffer and in three buffers of random room.
TEST_F(TextFormatFuzz, RandomFormatsOverTypedArguments) {
    generator g;
    const auto deadline = std::chrono::steady_clock::now() + TIME_LIMIT;
    int iterations = 0;
    for (; iterations < MAX_ITERATIONS && std::chrono::steady_clock::now() < deadline; ++iterations) {
        arguments a{};
        fill_arguments(g, a);
        std::string format;
        std::vector<piece> pieces;
        std::vector<std::pair<size_t, int64_t>> counts;
        int64_t length = 0;
        // 0 to 20 slots are used in order; arguments past the last used slot are passed but never
        // read.
        const size_t used = static_cast<size_t>(g.below(static_cast<int>(ARGS) + 1));
        for (size_t k = 0; k < used; ++k) {
            // Text, "%%" and malformed directives between the conversions.
            while (g.chance(40)) {
                // Malformed directives the formatter must emit verbatim, consuming no argument.
                static const char* const k_as_text[] = {"%q", "%*3d", "%.*7x", "%-#y", "%l!"};
                piece p{};
                switch (g.below(3)) {
                case 0: p.text = g.literal(); format += p.text; break;
                // "%%" in the format produces a single '%'.
                case 1: p.text = "%"; format += "%%"; break;
                default: p.text = k_as_text[g.below(5)]; format += p.text; break;
                }
                length += static_cast<int64_t>(p.text.size());
                pieces.push_back(p);
            }
            star_field star;
            // A star spends the current int slot on the next slot's width or precision, so ++k
            // skips ahead; it is never placed before a %n. Its value runs from -20 to 20. Before
            // %ls it is always a width, since no precision is generated there.
            if (k_signature[k] == K_INT && k + 1 < used && k_signature[k + 1] != K_COUNT && g.chance(25)) {
                star.kind = 1 + g.below(2);
                star.value = g.below(41) - 20;
                if (k_signature[k + 1] == K_STR16) star.kind = 1;
                a.ints[k] = star.value;
                ++k;
            }
            piece p{};
            conversion_for(g, a, k, star, format, p, length, counts);
            length += static_cast<int64_t>(p.text.size());
            pieces.push_back(p);
        }
        std::string full;
        for (const piece& p : pieces) full += p.text;
        SCOPED_TRACE("iteration " + std::to_string(iterations) + ": " + format);

        // Eight spare bytes past the expected output, pre-filled with k_unwritten.
        std::vector<char> big(full.size() + 8, text_test::k_unwritten);
        int64_t got_length = -1;
        ASSERT_EQ(run(format.c_str(), big.data(), static_cast<int64_t>(big.size()), &got_length, a), 0);
        ASSERT_EQ(std::string(big.data(), static_cast<size_t>(got_length)), full);
        ASSERT_EQ(got_length, static_cast<int64_t>(full.size()));
        // Each %n slot must hold the length of everything before it.
        for (const auto& [k, at] : counts) ASSERT_EQ(a.counts[k], at);

        // Rooms from 0 to the full length, each in a block of exactly that size, so any write past
        // room lands outside the block. A room short of the full length must return TXT_CUTSHORT
        // yet still report the full length.
        for (int t = 0; t < 3; ++t) {
            const int64_t room = g.below(static_cast<int>(full.size()) + 1);
            std::unique_ptr<char[]> exact(new char[static_cast<size_t>(room)]);
            std::memset(exact.get(), text_test::k_unwritten, static_cast<size_t>(room));
            ASSERT_EQ(run(format.c_str(), exact.get(), room, &got_length, a),
                      room < static_cast<int64_t>(full.size()) ? TXT_CUTSHORT : 0);
            ASSERT_EQ(got_length, static_cast<int64_t>(full.size()));
            std::string want = expected_prefix(pieces, room);
            // Bytes past expected_prefix's text must still hold k_unwritten.
            want.resize(static_cast<size_t>(room), text_test::k_unwritten);
            ASSERT_EQ(std::string(exact.get(), static_cast<size_t>(room)), want);
        }
    }
    // Guards against the time limit cutting the loop too short to test anything.
    EXPECT_GT(iterations, 100);
}

// Formats are drawn only from flag, width, precision, modifier and stray characters, none of them
// a conversion character used in the first phase. The expected text is the format itself with "%%"
// pairs collapsed.
TEST_F(TextFormatFuzz, MalformedDirectivesStandAsText) {
    generator g;
    static const char k_chars[] = "% #+-0123456789.*$hlLjztqwyk!";
    for (int i = 0; i < 20000; ++i) {
        std::string format;
        for (int n = g.below(24); n > 0; --n) format.push_back(k_chars[g.below(static_cast<int>(sizeof k_chars) - 1)]);
        // "%%" is one '%'; every other '%' is itself.
        std::string want;
        for (size_t k = 0; k < format.size(); ++k) {
            want.push_back(format[k]);
            // Skips the second '%' of a pair, so "%%%" yields "%%": the pair becomes one '%' and
            // the third stands alone.
            if (format[k] == '%' && k + 1 < format.size() && format[k + 1] == '%') ++k;
        }
        // The room equals the expected length exactly, so the whole output must fit and return 0
        // with nothing cut.
        const text_test::formatted f = text_test::format_into(static_cast<int64_t>(want.size()), format.c_str());
        ASSERT_EQ(f.room_bytes, want) << format;
        ASSERT_EQ(f.length, static_cast<int64_t>(want.size()));
        ASSERT_EQ(f.rc, 0);
    }
}

}  // namespace
