// DBZORTYPE: per-column type overrides applied to the described entries
// before the column records take them.
#include <cstring>

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/describe_call.h"
#include "host/status_codes.h"
#include "engine/query/table_describe.h"
#include "host/option_lists.h"

namespace {

constexpr int16_t VARCHAR = 12, WVARCHAR = -9, DOUBLE = 8;
constexpr int16_t TYPE_DATE = 91, TYPE_TIME = 92, TYPE_TIMESTAMP = 93;
// Message set and number put when an override names no column of the read statement.
constexpr int32_t MSG_SET = 578, MSG_NOT_A_COLUMN = 149;

enum override_kind { KIND_CHAR, KIND_NUMERIC, KIND_DATETIME, KIND_DATE, KIND_TIME, KIND_VARCHAR, KIND_NONE };

struct keyword {
    const char* text;
    int32_t length;
    override_kind kind;
};
// Tested in this order; the first match decides.
constexpr keyword k_keywords[] = {{"CHAR", 4, KIND_CHAR},  {"NUME", 4, KIND_NUMERIC}, {"DATET", 5, KIND_DATETIME},
                                  {"DATE", 4, KIND_DATE},  {"TIME", 4, KIND_TIME},    {"VARCHAR", 7, KIND_VARCHAR}};

// A keyword matches when the type text starts with it, case-insensitively, so NUMERIC matches
// NUME. DATET is tried before DATE so that DATETIME is not taken as a date.
const keyword* match(const host_vector* hv, const char* text, int32_t length) {
    for (const keyword& k : k_keywords)
        if (length >= k.length && host_call<svc::strnicmp>(hv, text, k.text, k.length) == 0) return &k;
    return nullptr;
}

bool is_wide(int16_t t) { return t == -8 || t == -9 || t == -10; }

// The n of CHAR(n) and VARCHAR(n), through the host's type parser.
bool type_length(const host_vector* hv, const counted_text& type, const keyword& k, int32_t* n) {
    // Parsing starts just past the keyword and one optional '(': for CHAR(20) it starts at 5, and
    // n receives the parsed length.
    int32_t start = k.length;
    if (start < type.length && type.text[start] == '(') ++start;
    return host_call<svc::parse_type_spec>(hv, type.text, type.length, 0, &start, n) == 0;
}

}  // namespace

// An unknown column is reported and skipped. An unrecognised type or an unparsable CHAR or VARCHAR
// length returns at once, leaving the entries of earlier nodes already rewritten.
int32_t apply_type_overrides(stmt_ctx* ctx) {
    describe_call c(ctx);
    const optentry* entry = option_entry(c.dataset, DS_DBZORTYPE);
    col_list* list = c.read() ? c.read()->columns : nullptr;
    // The ratio of bytes to characters that a VARCHAR override keeps; a
    // column without positive sizes has none of its own and keeps 1:1.
    for (const option_list_node* node = option_list_of(entry); node; node = node->next) {
        int32_t index = -1;
        // The index must also fall inside the read statement's column list, since that list's
        // entries are what get rewritten.
        if (find_column_by_name(ctx, &node->column, &index) != 0 || !list || index >= list->count) {
            host_call<svc::put_msg>(c.hv, MSG_SET, MSG_NOT_A_COLUMN, node->column.length, node->column.text);
            continue;
        }
        const counted_text& type = node->type_text;
        const keyword* k = type.text ? match(c.hv, type.text, type.length) : nullptr;
        if (!k) {
            // Lengths passed with one extra byte for each text's terminator.
            host_call<svc::set_msg_params>(c.hv, 2, node->column.text, node->column.length + 1, type.text ? type.text : "",
                                           type.length + 1);
            c.trace("%s: Exit CheckDBZORTYPE, rc = DBU_BADDT", "SQLSRV");
            return DBU_BADDT;
        }
        int32_t n = 0;
        if ((k->kind == KIND_CHAR || k->kind == KIND_VARCHAR) && !type_length(c.hv, type, *k, &n)) {
            host_call<svc::set_msg_params>(c.hv, 1, node->column.text, node->column.length + 1);
            c.trace("%s: Exit CheckDBZORTYPE, rc = DBU_BADCHAR", "SQLSRV");
            return DBU_BADCHAR;
        }
        col_desc& d = list->entries[index];
        auto* r = static_cast<column_record*>(ctx->table->columns[index].column_record);
        // The type before the override is kept. deliver_characters counts characters of a CHAR or
        // VARCHAR value only when declared_sql_type is nonzero.
        r->declared_sql_type = d.sql_type;
        r->declared_column_size = static_cast<int32_t>(d.column_size);
        r->declared_decimals = d.decimal_digits;
        switch (k->kind) {
            case KIND_CHAR:
            case KIND_VARCHAR: {
                // VARCHAR(10) of 40 bytes gives quotient 4 and remainder 0, so VARCHAR(25) becomes
                // 100 bytes; with 41 bytes it becomes 101. CHAR(n) always gets n bytes.
                int64_t quotient = 1, remainder = 0;
                if (k->kind == KIND_VARCHAR && d.column_size > 0 && d.octet_length > 0) {
                    quotient = d.octet_length / static_cast<int64_t>(d.column_size);
                    remainder = d.octet_length % static_cast<int64_t>(d.column_size);
                }
                // Both CHAR and VARCHAR overrides become varying types, wide ones staying wide.
                d.sql_type = is_wide(d.sql_type) ? WVARCHAR : VARCHAR;
                d.column_size = static_cast<uint64_t>(n);
                d.decimal_digits = 0;
                d.octet_length = k->kind == KIND_CHAR ? n : n * quotient + remainder;
                break;
            }
            case KIND_NUMERIC:
                // NUMERIC is read as DOUBLE with a column size of 15 and no decimal digits.
                d.sql_type = DOUBLE;
                d.column_size = 15;
                d.decimal_digits = 0;
                break;
            // Date and time overrides change only the type, keeping the described size and decimal
            // digits.
            case KIND_DATETIME: d.sql_type = TYPE_TIMESTAMP; break;
            case KIND_DATE: d.sql_type = TYPE_DATE; break;
            case KIND_TIME: d.sql_type = TYPE_TIME; break;
            case KIND_NONE: break;
        }
    }
    return 0;
}
