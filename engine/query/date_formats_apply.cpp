// apply_date_formats: DRAVELLO's per-column date-format option puts a host
// date, time or datetime format on a date or time column.
#include <cstring>

#include "engine/query/describe_call.h"
#include "host/status_codes.h"
#include "engine/query/describe_flags.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/table_describe.h"
#include "engine/text/format_checks.h"
#include "engine/text/text_padded.h"
#include "host/option_lists.h"

namespace {

constexpr int DVD_COLUMN_DATEFMT = 13;
constexpr int32_t NAME32 = 32;
constexpr int32_t SHORT_NAME = 8;
constexpr int32_t FORMAT_LIMIT = 70;

bool is_date_or_time(int16_t t) { return t == 91 || t == 92 || t == 93; }

// Checks the option's format text, accepts only a nonempty name not starting with '$' that
// format_is_datetime recognises, and writes the same upcased name, width and decimals as both
// informat and format of the column before telling the engine.
int32_t apply_one(describe_call& c, table_column* t, const option_list_node* node) {
    t->informat_name_length = 0;
    char name32[NAME32];
    std::memset(name32, ' ', sizeof name32);
    int16_t width = -1, decimals = -1;
    const host_format_text spec{node->value, node->value_length, 0};
    if (format_check(&spec, name32, c.ctx->task, &width, &decimals, FORMAT_LIMIT, nullptr, nullptr) != 0)
        return DBU_BADFORMAT;
    const auto length = static_cast<int32_t>(text_trimmed_length(name32, NAME32));
    if (length == 0 || name32[0] == '$' || !format_is_datetime(name32, length)) return DBU_BADFORMAT;

    // Names over 8 characters need 32-byte fields: one pool block of 64 blanks is split between
    // informat and format name. Shorter names use the column's own buffers with an 8-byte field,
    // so a 10-character name gets field 32 and a 6-character one field 8.
    if (length > SHORT_NAME) {
        auto* block = static_cast<char*>(pool_alloc(c.ctx->pool, 2 * NAME32, 0));
        if (!block) return X_ENOMEM;
        std::memset(block, ' ', 2 * NAME32);
        t->informat_name = block;
        t->format_name = block + NAME32;
    }
    const int32_t field = length > SHORT_NAME ? NAME32 : SHORT_NAME;
    std::memset(t->informat_name, ' ', static_cast<size_t>(field));
    std::memcpy(t->informat_name, name32, static_cast<size_t>(length));
    host_call<svc::upcase>(c.hv, t->informat_name, length);
    t->informat_name_length = static_cast<int16_t>(length);
    // A width or decimals still negative after format_check is stored as 0.
    t->informat_width = width < 0 ? 0 : width;
    t->informat_decimals = decimals < 0 ? 0 : decimals;
    std::memcpy(t->format_name, t->informat_name, static_cast<size_t>(field));
    t->format_name_length = t->informat_name_length;
    t->format_width = t->informat_width;
    t->format_decimals = t->informat_decimals;
    c.conn->vector->op<eng_set_column_format_fn>(SLOT_ENG_SET_COLUMN_FORMAT)(t);
    return 0;
}

}  // namespace

int32_t apply_date_formats(stmt_ctx* ctx) {
    describe_call c(ctx);
    const optentry* entry = dravello_entry_at(c.dataset, DVD_COLUMN_DATEFMT);
    for (const option_list_node* node = option_list_of(entry); node; node = node->next) {
        int32_t index = -1;
        // A column name that does not resolve ends the whole pass with that code; columns
        // formatted earlier in the list keep their formats.
        int32_t rc = find_column_by_name(ctx, &node->column, &index);
        if (rc != 0) return rc;
        table_column* t = &ctx->table->columns[index];
        const auto* r = static_cast<const column_record*>(t->column_record);
        // The option is skipped, without error, on a column whose type is not date, time or
        // datetime.
        if (!is_date_or_time(r->sql_type)) continue;
        rc = apply_one(c, t, node);
        if (rc != 0) return rc;
    }
    return 0;
}
