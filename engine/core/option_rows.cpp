// Building option entries from their rows, and filling a row's default.
#include "engine/core/option_rows.h"

#include <cstring>

#include "engine/core/option_values.h"
#include "host/status_codes.h"

void apply_option_row(optentry* entry, const option_row& row) {
    int16_t names = 0;
    for (const char* name : row.names)
        if (name) entry->names[names++] = name;
    entry->name_count = names;
    int16_t keywords = 0;
    for (const char* keyword : row.keywords)
        if (keyword) entry->keywords[keywords++] = keyword;
    entry->keyword_count = keywords;
    entry->value_type = row.type;
    entry->flags = row.flags;
    entry->credential = row.credential;
    for (int i = 0; i < 3; ++i) entry->msg[i] = row.msg ? row.msg + i : 0;
}

int32_t apply_option_default(optentry* entry, const option_default& dflt, host_pool* pool, uint32_t value_flags) {
    optvalue* value = optval_new(pool, value_flags);
    if (!value) return X_ENOMEM;
    entry->value = value;
    entry->present = 0;
    entry->default_mark = dflt.kind == default_kind::none ? 0 : 1;

    if (dflt.kind == default_kind::text) {
        const auto length = static_cast<int32_t>(std::strlen(dflt.text));
        if (counted_text_fill(&value->value, pool, dflt.text, length, dflt.capacity) != 0) return X_ENOMEM;
        if (dflt.dbms_copy && counted_text_fill(&value->dbms_copy, pool, dflt.text, length) != 0) return X_ENOMEM;
        if (dflt.present) value->value.owner = pool;
    } else if (dflt.kind == default_kind::number) {
        value->value.length = dflt.number;
    }
    if (dflt.present) entry->present = 1;
    return 0;
}
