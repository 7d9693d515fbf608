// dualloccols, dudesc and the column look-up by name.
#include "engine/query/table_describe.h"

#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/describe_call.h"
#include "engine/query/describe_flags.h"
#include "engine/query/number_fetch.h"
#include "engine/text/text_padded.h"
#include "host/module_globals.h"

namespace {

// Name limit used when the driver reports no usable maximum column name length.
constexpr int32_t UNKNOWN_NAME_MAX = 256;
// Caps the host length of text and binary columns: an octet length of 100000 becomes 32767.
constexpr int32_t LONGEST_VALUE = 32767;

// No bounds check; callers keep i below described_count, and the pointer may be null when
// dualloccols has not run.
column_record* record_at(const table_desc* table, int32_t i) {
    return static_cast<column_record*>(table->columns[i].column_record);
}

// The described columns that have both a record and a describe entry.
int32_t described_columns(const table_desc* table, const col_list* list) {
    if (!table || !table->columns || !list || !list->entries) return 0;
    // The smaller of the two counts: 5 described columns and 3 describe entries give 3.
    return table->described_count < list->count ? table->described_count : list->count;
}

int32_t longest_name(const describe_call& c) {
    // With no driver info m is -1, so the limit is 256.
    const int32_t m = c.info ? c.info->max_column_name_len : -1;
    // An unreported (or unusable) maximum leaves the describe's own limit.
    return m > 0 ? m : UNKNOWN_NAME_MAX;
}

// The name buffer is made once, zero-filled with m+1 bytes; later describes reuse it. The length
// is cut in order: negative to 0, then COL_NAME_MAX, then m unless key_query, then the buffer's
// capacity less one. A 40-byte name with m 30 in a non-key query ends at 30 bytes.
int32_t copy_name(describe_call& c, column_record* r, const col_desc& d, bool key_query) {
    const int32_t m = longest_name(c);
    if (!r->name.text) {
        auto* text = static_cast<char*>(pool_alloc(c.ctx->pool, int64_t{m} + 1, POOL_ZERO));
        // On a failed allocation the record is left unchanged and X_ENOMEM is answered.
        if (!text) return X_ENOMEM;
        r->name = counted_text{0, m + 1, text, c.ctx->pool};
    }
    int32_t n = d.name_length < 0 ? 0 : d.name_length;
    if (n > COL_NAME_MAX) n = COL_NAME_MAX;
    if (!key_query && n > m) n = m;
    // A buffer made by an earlier describe keeps its capacity.
    if (n > r->name.capacity - 1) n = r->name.capacity - 1;
    std::memcpy(r->name.text, d.name, static_cast<size_t>(n));
    // The describe name is copied by length only, so the terminator is written here.
    r->name.text[n] = '\0';
    r->name.length = n;
    return 0;
}

// The three type-code sets decide how take_description sizes the host column.
bool is_text_or_binary(int16_t t) {
    return t == 1 || t == 12 || t == -1 || t == -2 || t == -3 || t == -4 || t == -8 || t == -9 || t == -10 ||
           t == -152;
}
bool keeps_decimals(int16_t t) { return t == 2 || t == 3 || t == 7; }
bool is_plain_number(int16_t t) { return t == 4 || t == 5 || t == 6 || t == 8 || t == -5 || t == -6 || t == -7; }

// The whole describe entry is copied first; the host length then follows the type set: text and
// binary take the capped octet length, the decimal-keeping set and plain numbers take 8 bytes, the
// latter with 0 decimals, and any other type takes the larger of octet length and column size, so
// 16 and 10 give 16.
void take_description(column_record* r, table_column* t, const col_desc& d) {
    r->desc = d;
    r->sql_type = d.sql_type;
    if (is_text_or_binary(d.sql_type)) {
        r->host_length = static_cast<int32_t>(d.octet_length < LONGEST_VALUE ? d.octet_length : LONGEST_VALUE);
    } else if (keeps_decimals(d.sql_type)) {
        r->host_length = 8;
        r->host_decimals = d.decimal_digits;
    } else if (is_plain_number(d.sql_type)) {
        r->host_length = 8;
        r->host_decimals = 0;
    } else {
        const uint64_t octets = static_cast<uint64_t>(d.octet_length);
        const uint64_t larger = octets > d.column_size ? octets : d.column_size;
        r->host_length = static_cast<int32_t>(larger);
    }
    // Only a nullable of 0 sets COLATTR_NOT_NULL; no value clears it.
    if (d.nullable == 0) t->attributes |= COLATTR_NOT_NULL;
}

// How the numbers of the read are fetched where the driver cannot be
// trusted with them (number_fetch.h). The catalog results keep the fetch by
// type.
uint8_t number_form_of(const describe_call& c, const stmt_rec* read) {
    // The text form is tested first and skipped for catalog reads; the double form is then chosen
    // for any read whose driver has integers_may_hold_reals.
    const bool catalog = read && (read->flags & READ_CATALOG_KINDS);
    if (!catalog && driver_has(c.info, driver_fact::values_fetched_as_text)) return NUMBER_FORM_TEXT;
    if (driver_has(c.info, driver_fact::integers_may_hold_reals)) return NUMBER_FORM_DOUBLE;
    return NUMBER_FORM_BY_TYPE;
}

}  // namespace

// One zero-filled array serves every described column, each column's record pointer set into it;
// with no described columns nothing is allocated and 0 is answered. dudesc skips columns whose
// pointer is still null.
int32_t dualloccols(stmt_ctx* ctx) {
    table_desc* table = ctx->table;
    if (!table || !table->columns || table->described_count <= 0) return 0;
    // Zero-filled: dudesc tells a name still to be made by its null text.
    auto* records = static_cast<column_record*>(
        pool_alloc(ctx->pool, int64_t{table->described_count} * int64_t{sizeof(column_record)}, POOL_ZERO));
    if (!records) return X_ENOMEM;
    for (int32_t i = 0; i < table->described_count; ++i) table->columns[i].column_record = &records[i];
    return 0;
}

// Runs in two passes over the same columns: first each record's declared fields are zeroed and its
// name copied, then, after any type overrides, each describe entry is taken with the read's number
// form.
int32_t dudesc(stmt_ctx* ctx) {
    describe_call c(ctx);
    c.trace_entry("dudesc");
    table_desc* table = ctx->table;
    const stmt_rec* read = c.read();
    const col_list* list = read ? read->columns : nullptr;
    const int32_t count = described_columns(table, list);
    const bool key_query = read && (read->flags & READ_KEY_QUERIES);
    const optentry* overrides = option_entry(c.dataset, DS_DBZORTYPE);
    // Overrides are ignored for index-list reads, and they still run when no column is described.
    const bool override = overrides && overrides->present && !(read && (read->flags & READ_INDEX_LIST));
    if (count == 0 && !override) {
        c.trace("%s: Exit dudesc, rc = SUCCESS", "SQLSRV");
        return 0;
    }

    for (int32_t i = 0; i < count; ++i) {
        column_record* r = record_at(table, i);
        if (!r) continue;
        r->declared_sql_type = 0;
        r->declared_column_size = 0;
        r->declared_decimals = 0;
        // A failure partway leaves the earlier records with their new names.
        if (copy_name(c, r, list->entries[i], key_query) != 0) {
            c.trace("%s: Exit dudesc, rc = X_ENOMEM", "SQLSRV");
            return X_ENOMEM;
        }
    }
    if (override) {
        const int32_t rc = apply_type_overrides(ctx);
        // An override failure is answered without the exit trace.
        if (rc != 0) return rc;
    }
    const uint8_t number_form = number_form_of(c, read);
    for (int32_t i = 0; i < count; ++i) {
        column_record* r = record_at(table, i);
        if (!r) continue;
        take_description(r, &table->columns[i], list->entries[i]);
        // Set after take_description, whose copy of the whole entry into r->desc would otherwise
        // overwrite it.
        r->desc.number_form = number_form;
    }
    c.trace("%s: Exit dudesc, rc = SUCCESS", "SQLSRV");
    return 0;
}

// The first match wins and only columns both visible and described are searched; on a miss the
// name, with length plus one, becomes the message parameter.
int32_t find_column_by_name(stmt_ctx* ctx, const counted_text* name, int32_t* index) {
    const table_desc* table = ctx->table;
    // A null table gives a visible count of 0, so the loop never dereferences it.
    const int32_t visible = table && table->columns ? table->visible_count : 0;
    for (int32_t i = 0; i < visible && i < table->described_count; ++i) {
        const column_record* r = record_at(table, i);
        if (r && r->name.text && text_equal_nocase(r->name.text, r->name.length, name->text, name->length) == 1) {
            *index = i;
            return 0;
        }
    }
    host_call<svc::set_msg_params>(module_host(), 1, name->text, name->length + 1);
    return DBU_NOCOLUMN;
}
