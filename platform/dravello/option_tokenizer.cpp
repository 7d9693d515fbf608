// Splitting option text into NAME=value pairs.
#include "platform/dravello/option_tokenizer.h"

#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// The C locale's white-space set, tested by byte value so no locale is consulted.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_name_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Handles ASCII only; dv_same_word uses it when the host has no case table.
unsigned char ascii_upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// A cursor over a counted text. peek and take assume the caller has already checked at_end.
class scanner {
public:
    scanner(const char* text, int32_t length) : text_(text), length_(length) {}
    bool at_end() const { return pos_ >= length_; }
    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
    void skip_blanks() {
        while (!at_end() && is_blank(peek())) ++pos_;
    }
    int32_t pos() const { return pos_; }
    char take() { return text_[pos_++]; }

private:
    const char* text_;
    int32_t length_;
    int32_t pos_ = 0;
};

// A quoted value; the scanner stands on the opening quote.
bool read_quoted(scanner& in, std::string* value) {
    const char quote = in.take();
    while (!in.at_end()) {
        const char c = in.take();
        if (c != quote) {
            value->push_back(c);
            continue;
        }
        // A doubled quote is kept as one quote, and scanning goes on.
        if (!in.at_end() && in.peek() == static_cast<unsigned char>(quote)) {
            value->push_back(in.take());
            continue;
        }
        return in.at_end() || is_blank(in.peek());
    }
    return false;
}

}  // namespace

int32_t tokenize_options(const char* text, int32_t length, std::vector<option_token>* tokens,
                         int32_t* error_position) {
    tokens->clear();
    // A null text or a negative length scans as empty, giving no tokens and 0.
    scanner in(text, text ? (length > 0 ? length : 0) : 0);
    for (in.skip_blanks(); !in.at_end(); in.skip_blanks()) {
        option_token token;
        // Positions are 1-based, so a name at the very start of the text is at 1.
        token.position = in.pos() + 1;
        while (!in.at_end() && is_name_char(in.peek())) token.name.push_back(in.take());
        // A byte where a name should start that is not a name character, such as a leading = or a
        // quote, is a syntax error at that byte.
        if (token.name.empty()) {
            *error_position = in.pos() + 1;
            return OPT_SYNTAX;
        }
        in.skip_blanks();
        if (!in.at_end() && in.peek() == '=') {
            in.take();
            token.value_given = true;
            in.skip_blanks();
            if (!in.at_end() && (in.peek() == '\'' || in.peek() == '"')) {
                // For an unclosed or badly ended quote, the error position is the opening quote's,
                // not the byte where scanning stopped.
                const int32_t opening = in.pos() + 1;
                token.quoted = true;
                if (!read_quoted(in, &token.value)) {
                    *error_position = opening;
                    return OPT_SYNTAX;
                }
            } else {
                while (!in.at_end() && !is_blank(in.peek())) token.value.push_back(in.take());
            }
        }
        tokens->push_back(std::move(token));
    }
    return 0;
}

// Different lengths never match. "yes" matches "YES", but "YE" does not. With a host case table
// each byte is mapped through it; otherwise ASCII upper-casing is used.
bool dv_same_word(const char* a, int32_t alen, const char* b, int32_t blen) {
    if (alen != blen) return false;
    const host_vector* hv = module_host();
    const uint8_t* up = hv && hv->upcase_table ? hv->upcase_table : nullptr;
    for (int32_t i = 0; i < alen; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if ((up ? up[ca] : ascii_upper(ca)) != (up ? up[cb] : ascii_upper(cb))) return false;
    }
    return true;
}
