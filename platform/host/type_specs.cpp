// The host's parser of the length in a CHAR(n) or VARCHAR(n) type text.
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

constexpr int32_t LONGEST_CHARACTER_TYPE = 32767;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int32_t parse_type_spec_service(const char* text, int32_t length, int32_t /*zero*/, int32_t* start, int32_t* value) {
    if (!text || !start || !value || *start < 0 || *start > length) return 1;
    int32_t i = *start;
    while (i < length && is_blank(text[i])) ++i;
    int64_t n = 0;
    const int32_t first_digit = i;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        n = n * 10 + (text[i] - '0');
        if (n > LONGEST_CHARACTER_TYPE) return 1;
        ++i;
    }
    if (i == first_digit || n < 1) return 1;
    while (i < length && is_blank(text[i])) ++i;
    if (i < length && text[i] == ')') ++i;
    while (i < length && is_blank(text[i])) ++i;
    if (i != length) return 1;
    *start = i;
    *value = static_cast<int32_t>(n);
    return 0;
}

}  // namespace

void type_specs_start() { serve<svc::parse_type_spec>(&parse_type_spec_service); }

}  // namespace standin::detail
