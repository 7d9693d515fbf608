// The keyed WHERE clauses of the open tables, by statement context.
#include <map>
#include <mutex>

#include "platform/dravello/dravello_services.h"
#include "platform/dravello/read_road.h"

namespace {
struct registry {
    std::mutex mutex;
    std::map<const stmt_ctx*, const sql_buffer*> clauses;
};
// Made on first use: the module has no static initialisers.
registry& the_registry() {
    static registry r;
    return r;
}
}  // namespace

void keyed_where_register(stmt_ctx* ctx, const sql_buffer* where) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    r.clauses[ctx] = where;
}

void keyed_where_forget(stmt_ctx* ctx) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    r.clauses.erase(ctx);
}

int32_t append_keyed_where(dbms_vector* vector, stmt_ctx* ctx, sql_buffer* buf) {
    const sql_buffer* where = nullptr;
    registry& r = the_registry();
    {
        std::lock_guard lock(r.mutex);
        auto it = r.clauses.find(ctx);
        if (it != r.clauses.end()) where = it->second;
    }
    if (!where || where->length <= 0) return 0;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    int32_t rc = eng_sqlbuf_append(kw->blank.text, kw->blank.length, buf);
    if (rc == 0) rc = eng_sqlbuf_append(kw->where.text, kw->where.length, buf);
    if (rc == 0) rc = eng_sqlbuf_append(kw->blank.text, kw->blank.length, buf);
    if (rc == 0) rc = eng_sqlbuf_append(where->text, where->length, buf);
    return rc;
}
