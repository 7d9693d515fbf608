// The statements DRAVELLO writes for a read: its select list and FROM, the
// table reference through the driver's qualified-name slot.
#include "platform/dravello/read_road.h"

#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/partition_clauses.h"
#include "platform/dravello/update_road.h"
#include "platform/dravello/where_writer.h"

namespace {

using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);
using duclnam_fn = int32_t (*)(stmt_ctx* ctx, int32_t column, sql_buffer* sql, uint32_t flags);

int32_t put(sql_buffer* buf, const eng_keyword& k) { return eng_sqlbuf_append(k.text, k.length, buf); }

}  // namespace

int32_t eng_build_read_stmt(dbms_vector* vector, sql_buffer* buf, stmt_ctx* ctx, void* /*state*/) {
    if (!vector || !buf || !ctx || !ctx->table) return HOST_EBADARG;
    if (update_select_due(ctx)) return eng_build_update_stmt(vector, buf, ctx);
    const eng_keyword_pieces* kw = eng_keywords(vector);
    const table_desc* table = ctx->table;
    int32_t rc = eng_sqlbuf_reset(buf);
    // A pass-through query is the statement itself, every column of it.
    if (ctx->flags & STMT_FLAG_PASS_THROUGH) {
        if (rc == 0) rc = eng_sqlbuf_append(ctx->table_name, ctx->table_name_length, buf);
        return rc;
    }
    if (rc == 0) rc = put(buf, kw->select);
    if (table->requested_count <= 0) {
        if (rc == 0) rc = eng_sqlbuf_append("* ", 2, buf);
    } else {
        const auto column_name = vector->op<duclnam_fn>(SLOT_DUCLNAM);
        for (int32_t k = 0; rc == 0 && k < table->requested_count; ++k) {
            if (k > 0) rc = put(buf, kw->comma);
            if (k > 0 && rc == 0) rc = put(buf, kw->blank);
            if (rc == 0) rc = column_name(ctx, table->requested[k] + 1, buf, 0);
        }
        if (rc == 0) rc = put(buf, kw->blank);
    }
    if (rc == 0) rc = put(buf, kw->from);
    if (rc == 0) rc = vector->op<duqualtbl_fn>(SLOT_DUQUALTBL)(ctx, buf);
    if (rc == 0) rc = append_keyed_where(vector, ctx, buf);
    // The part of the host's WHERE expression that the driver wrote; a
    // threaded read's partition clause is joined to it.
    int32_t condition_start = -1;
    if (rc == 0) rc = append_where_condition(vector, ctx, buf, &condition_start);
    if (rc == 0) rc = append_partition_clause(ctx, buf, condition_start);
    return rc;
}

namespace {

// A text that begins with SELECT or WITH and a blank (case ignored, after
// leading blanks) is a query already; a table name cannot hold the blank.
bool is_query(const char* text, int32_t length) {
    int32_t at = 0;
    while (at < length && text[at] == ' ') ++at;
    for (const char* word : {"SELECT", "WITH"}) {
        int32_t n = 0;
        while (word[n] && at + n < length && (text[at + n] & ~0x20) == word[n]) ++n;
        if (!word[n] && at + n < length && text[at + n] == ' ') return true;
    }
    return false;
}

}  // namespace

int32_t eng_table_stmt(sql_buffer* buf, const char* table, int32_t length) {
    if (!buf || !table || length < 0) return HOST_EBADARG;
    int32_t rc = eng_sqlbuf_reset(buf);
    if (rc == 0 && !is_query(table, length)) rc = eng_sqlbuf_append("SELECT * FROM ", 14, buf);
    if (rc == 0) rc = eng_sqlbuf_append(table, length, buf);
    return rc;
}
