// The parser service: one option, found by name in an option table, checked
// against its entry and stored from a pool.
#include "platform/dravello/option_parser.h"

#include <cstring>
#include <string>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/option_column_lists.h"
#include "platform/dravello/option_tokenizer.h"

namespace {

// No character of the host's encodings grows past four bytes.
constexpr int32_t k_transcode_growth = 4;

int32_t length_of(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

bool holds_secret(const optentry& entry) { return (entry.flags & OPTF_SECRET) != 0; }

void set_name_param(const char* name, int32_t length) {
    const std::string shown = option_echo(name, length);
    host_call<svc::set_msg_params>(module_host(), 1, shown.data(), static_cast<int32_t>(shown.size()));
}

// The option's name and its value, or the mask in place of a secret.
void set_value_params(const optentry& entry, const char* value, int32_t length) {
    const char* name = entry.names[0];
    const std::string shown = holds_secret(entry) ? std::string(SECRET_MASK) : option_echo(value, length);
    host_call<svc::set_msg_params>(module_host(), 2, name, length_of(name), shown.data(),
                                   static_cast<int32_t>(shown.size()));
}

bool parse_int32(const char* text, int32_t length, int32_t* out) {
    int32_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    int64_t n = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        if (n > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) n = -n;
    if (n > INT32_MAX || n < INT32_MIN) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

// The stored form of a text value: the keyword or the YES/NO word it
// matches, or the value itself. Null when it matches none it must: a
// YES/NO value that is neither is refused only under `strict_yes_no`.
const char* canonical_text(const optentry& entry, const char* value, int32_t length, bool strict_yes_no,
                           int32_t* status) {
    if (entry.flags & OPTF_KEYWORDS) {
        for (int k = 0; k < entry.keyword_count; ++k) {
            const char* keyword = entry.keywords[k];
            if (dv_same_word(value, length, keyword, length_of(keyword))) return keyword;
        }
        *status = OPT_BADKEYWORD;
        return nullptr;
    }
    if (entry.value_type == OPTT_YESNO) {
        if (dv_same_word(value, length, "YES", 3)) return "YES";
        if (dv_same_word(value, length, "NO", 2)) return "NO";
        if (!strict_yes_no) return value;
        *status = OPT_BADYESNO;
        return nullptr;
    }
    return value;
}

char* copy_text(host_pool* pool, const char* text, int32_t length) {
    auto* bytes = static_cast<char*>(pool_alloc(pool, int64_t{length} + 1, 0));
    if (!bytes) return nullptr;
    if (length > 0) std::memcpy(bytes, text, static_cast<size_t>(length));
    bytes[length] = '\0';
    return bytes;
}

// The value in the DBMS encoding, into value->dbms_copy.
int32_t make_dbms_copy(optvalue* value, host_pool* pool, const dbms_vector* vector) {
    const host_vector* hv = module_host();
    const counted_text& source = value->value;
    const int32_t from = hv->option_text_encoding;
    const int32_t to = vector ? eng_dbms_encoding(vector) : 0;
    if (to != 0 && from != to) {
        // Two NUL bytes past the end keep a wide result terminated as well.
        const int32_t size = source.length * k_transcode_growth + 2;
        auto* bytes = static_cast<char*>(pool_alloc(pool, size, 0));
        if (!bytes) return X_ENOMEM;
        int32_t length = size - 2;
        int32_t detail = 0;
        const int32_t rc = host_call<svc::transcode>(hv, source.text, source.length, from, bytes, &length, to, &detail);
        if (rc == 0) {
            bytes[length] = bytes[length + 1] = '\0';
            value->dbms_copy = {length, size, bytes, pool};
            return 0;
        }
        pool_free(pool, bytes, size);
        if (rc == X_ENOMEM) return X_ENOMEM;
        if (!hv->locale || !hv->locale->let_stand) return OPT_NOTRANSCODE;
    }
    char* copy = copy_text(pool, source.text, source.length);
    if (!copy) return X_ENOMEM;
    value->dbms_copy = {source.length, source.length + 1, copy, pool};
    return 0;
}

void free_value(host_pool* pool, optvalue* value) {
    if (value->value.text) pool_free(pool, value->value.text, value->value.capacity);
    if (value->dbms_copy.text) pool_free(pool, value->dbms_copy.text, value->dbms_copy.capacity);
    pool_free(pool, value, sizeof(optvalue));
}

}  // namespace

std::string option_echo(const char* text, int32_t length) {
    if (!text || length <= 0) return {};
    if (length <= OPTION_ECHO_MAX) return std::string(text, static_cast<size_t>(length));
    // Cut before a character's continuation bytes, so the prefix stays whole characters.
    int32_t cut = OPTION_ECHO_MAX;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text, static_cast<size_t>(cut)) + "...";
}

int32_t find_option(const optentry* table, int32_t count, const char* name, int32_t length) {
    if (!table) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const optentry& entry = table[i];
        for (int n = 0; n < entry.name_count && n < OPT_MAX_NAMES; ++n)
            if (entry.names[n] && dv_same_word(name, length, entry.names[n], length_of(entry.names[n]))) return i;
    }
    return -1;
}

int32_t store_option_value(optentry* entry, host_pool* pool, const dbms_vector* vector, const char* value,
                           int32_t length, bool value_given, bool strict_yes_no) {
    if (!value_given) {
        set_name_param(entry->names[0], length_of(entry->names[0]));
        return OPT_NOVALUE;
    }
    if (!value) length = 0;
    auto* record = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), POOL_ZERO));
    if (!record) return X_ENOMEM;
    record->last = nullptr;

    int32_t rc = 0;
    if (entry->value_type == OPTT_NUMBER || entry->value_type == OPTT_INTEGER) {
        int32_t number = 0;
        if (!parse_int32(value, length, &number)) {
            rc = OPT_BADNUMBER;
        } else {
            record->value.length = number;
            record->dbms_copy.length = number;
        }
    } else {
        const char* text = canonical_text(*entry, value ? value : "", length, strict_yes_no, &rc);
        if (text) {
            const int32_t text_length = text == value ? length : length_of(text);
            char* copy = copy_text(pool, text, text_length);
            if (!copy) {
                rc = X_ENOMEM;
            } else {
                record->value = {text_length, text_length + 1, copy, pool};
                rc = make_dbms_copy(record, pool, vector);
                if (rc == 0 && (entry->flags & OPTF_COLUMN_LIST))
                    rc = build_column_list(record, pool, copy, text_length);
            }
        }
    }
    if (rc != 0) {
        free_value(pool, record);
        if (rc != X_ENOMEM) set_value_params(*entry, value ? value : "", length);
        return rc;
    }
    // An earlier value of the same option stays in the pool until release.
    entry->value = record;
    entry->present = 1;
    entry->given = 1;
    entry->default_mark = 0;
    return 0;
}

int32_t eng_parse_options(option_parse_request* request, host_pool* pool) {
    if (!pool) pool = request->pool;
    const int32_t index = find_option(request->table, request->entry_count, request->name, request->name_length);
    if (index < 0) {
        set_name_param(request->name, request->name_length);
        return OPT_UNKNOWN;
    }
    request->option_index = index;
    // The driver's YES/NO options are the driver's to check.
    return store_option_value(&request->table[index], pool, request->vector, request->value, request->value_length,
                              request->value_given != 0, false);
}
