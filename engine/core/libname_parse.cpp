// dulibpar: DRAVELLO hands over one LIBNAME option at a time; the driver
// lets DRAVELLO's parser store it into the driver's table and then checks
// what the driver alone knows about.
#include <cstring>

#include "engine/core/libname_opts.h"
#include "records/option_names.h"
#include "engine/core/option_values.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t k_buffer_rows_max = 32767;
constexpr int32_t k_libref_max = 8;
constexpr int32_t k_member_max = 32;

// Options of the host's sibling engine: accepted by the parser, refused
// here. The name reported is the one that engine's users know.
struct refused_option {
    int entry;
    const char* reported_name;  // null: the primary name
};
constexpr refused_option k_refused[] = {
    {LIB_TYPE, nullptr},
    {LIB_VERSION, nullptr},
    {LIB_GETNAMES, "HEADER"},
    {LIB_SERVER, nullptr},
    {LIB_PORT, nullptr},
    {LIB_PATH, nullptr},
    {LIB_DBSYSFILE, nullptr},
    {LIB_SCAN_TEXTSIZE, nullptr},
    {LIB_SCAN_TIMETYPE, nullptr},
    {LIB_USE_DATE, nullptr},
    {LIB_UNICODE, "UNICODE_CONNECTION"},
    {LIB_MSENGINE, nullptr},
    {LIB_SERVERUSER, nullptr},
    {LIB_SERVERPASS, nullptr},
    {LIB_SSPI, nullptr},
    {LIB_SCAN_STRINGS, nullptr},
};
static_assert(sizeof k_refused / sizeof k_refused[0] == 16);

// Options that have no meaning in context 1, checked in this order.
constexpr int k_not_in_context1[] = {LIB_SCHEMA, LIB_QUALIFIER, LIB_SCAN_TIMETYPE, LIB_SCAN_TEXTSIZE, LIB_USE_DATE};
constexpr int32_t k_context1 = 1;

const refused_option* refused_entry(int entry) {
    for (const refused_option& r : k_refused)
        if (r.entry == entry) return &r;
    return nullptr;
}

void mark_rejected(option_parse_request* request) {
    if (request->msg) request->msg->error_word |= OPTMSG_REJECTED;
}

bool starts_with_nocase(const char* text, int32_t length, const char* word) {
    const auto wlen = static_cast<int32_t>(std::strlen(word));
    return length >= wlen && text_is_word(text, wlen, word, wlen);
}

int32_t find_char(const char* text, int32_t length, char ch) {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == ch) return i;
    return -1;
}

// The value's form: ALL, or EXTERNAL_REPLACE= / EXTERNAL_APPEND= with a
// libref.member. Blanks are dropped from the stored value.
int32_t check_sql_functions(optentry* entry, host_pool* pool, const dbms_vector* vector) {
    optvalue* value = entry->value;
    char* text = value && value->value.text ? value->value.text : nullptr;
    int32_t length = text ? value->value.length : 0;
    const bool known_form = starts_with_nocase(text, length, "ALL") ||
                            ((starts_with_nocase(text, length, "EXTERNAL_REPLACE") ||
                              starts_with_nocase(text, length, "EXTERNAL_APPEND")) &&
                             find_char(text, length, '=') >= 0);
    if (!known_form) {
        entry->present = 0;
        return OPT_BADVALUE;
    }

    int32_t kept = 0;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != ' ') text[kept++] = text[i];
    if (kept != length) {
        text[kept] = '\0';
        value->value.length = length = kept;
        const int32_t rc = optval_refresh_dbms_copy(value, pool, vector);
        if (rc != 0) return rc;
    }

    const int32_t equals = find_char(text, length, '=');
    const char* rest = equals >= 0 ? text + equals + 1 : text;
    const int32_t rest_length = equals >= 0 ? length - equals - 1 : length;
    const int32_t dot = find_char(rest, rest_length, '.');
    const bool well_formed = dot < 0 ? text_is_word(text, length, "ALL", 3)
                                     : dot <= k_libref_max && rest_length - dot - 1 <= k_member_max;
    if (!well_formed) {
        entry->present = 0;
        return OPT_BADVALUE;
    }
    return 0;
}

int32_t name_length(const char* name) { return static_cast<int32_t>(std::strlen(name)); }

void set_name_param(const host_vector* hv, const optentry& entry) {
    host_call<svc::set_msg_params>(hv, 1, entry.names[0], name_length(entry.names[0]));
}

// The name's length as an integer, then the name.
void set_refused_params(const host_vector* hv, const char* name) {
    int32_t length = name_length(name);
    host_call<svc::set_msg_params>(hv, 2, &length, int32_t{4}, name, length);
}

}  // namespace

int32_t dulibpar(option_parse_request* request, optpair* pair, dbms_vector* vector) {
    if (!pair->driver_table) {
        const int32_t rc = build_libname_opts(pair);
        if (rc != 0) return rc;
    }
    request->entry_count = LIBNAME_OPTION_COUNT;
    request->table = pair->driver_table;
    request->pool = pair->pool;
    const int32_t parsed = vector->op<eng_parse_options_fn>(SLOT_ENG_PARSE_OPTIONS)(request, pair->pool);
    if (parsed != 0) return parsed;

    optentry* table = pair->driver_table;
    const host_vector* hv = module_host();

    if (table[LIB_SQL_FUNCTIONS].present) {
        const int32_t rc = check_sql_functions(&table[LIB_SQL_FUNCTIONS], pair->pool, vector);
        if (rc == OPT_BADVALUE) set_name_param(hv, table[LIB_SQL_FUNCTIONS]);
        if (rc != 0) return rc;
    }

    const int index = request->option_index;
    if (index < 0 || index >= LIBNAME_OPTION_COUNT) return parsed;
    optentry& entry = table[index];

    // Negative row counts would reach the buffer sizing as huge sizes.
    if ((index == LIB_READBUFF || index == LIB_INSERTBUFF) && entry.value &&
        (entry.value->value.length > k_buffer_rows_max || entry.value->value.length < 0)) {
        mark_rejected(request);
        entry.present = 0;
        set_name_param(hv, entry);
        return DBU_BUFFSIZE;
    }

    if (index == LIB_PRESERVE_COMMENTS && request->context != k_context1) {
        set_name_param(hv, entry);
        host_call<svc::put_rc_message>(hv, 0, DBU_NOTE_COMMENTS);
    }

    if (const refused_option* refused = refused_entry(index)) {
        mark_rejected(request);
        set_refused_params(hv, refused->reported_name ? refused->reported_name : entry.names[0]);
        return OPT_REFUSED;
    }

    if (request->context == k_context1) {
        for (int which : k_not_in_context1) {
            if (!table[which].present) continue;
            table[which].present = 0;
            // Named like a refused option, so the message names the option
            // rather than showing whatever an earlier message left.
            set_refused_params(hv, table[which].names[0]);
            return OPT_REFUSED;
        }
    }
    return parsed;
}
