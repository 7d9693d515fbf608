// The statements DRAVELLO writes for a read: its select list and FROM, the
// table reference through the driver's qualified-name slot.
#include "platform/dravello/read_road.h"

#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"

namespace {

using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);
using duclnam_fn = int32_t (*)(stmt_ctx* ctx, int32_t column, sql_buffer* sql, uint32_t flags);

int32_t put(sql_buffer* buf, const eng_keyword& k) { return eng_sqlbuf_append(k.text, k.length, buf); }

}  // namespace

int32_t eng_build_read_stmt(dbms_vector* vector, sql_buffer* buf, stmt_ctx* ctx, void* /*state*/) {
    if (!vector || !buf || !ctx || !ctx->table) return HOST_EBADARG;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    const table_desc* table = ctx->table;
    int32_t rc = eng_sqlbuf_reset(buf);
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
    return rc;
}

int32_t eng_table_stmt(sql_buffer* buf, const char* table, int32_t length) {
    if (!buf || !table || length < 0) return HOST_EBADARG;
    int32_t rc = eng_sqlbuf_reset(buf);
    if (rc == 0) rc = eng_sqlbuf_append("SELECT * FROM ", 14, buf);
    if (rc == 0) rc = eng_sqlbuf_append(table, length, buf);
    return rc;
}
