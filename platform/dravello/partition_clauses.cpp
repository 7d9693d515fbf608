// The partition clauses of threaded reads, as DRAVELLO keeps and uses them.
#include "platform/dravello/partition_clauses.h"

#include <cstring>
#include <map>
#include <mutex>

#include "host/status_codes.h"
#include "host/threaded_read.h"
#include "platform/dravello/dravello_services.h"

namespace {

// Made on first use: the module keeps no static initialiser of its own.
struct clause_registry {
    std::mutex lock;
    std::map<const stmt_ctx*, std::string> current;
};
clause_registry& registry() {
    static clause_registry r;
    return r;
}

const dravello_list_node* first_node(const optentry* entry) {
    const dravello_list_node* head = nullptr;
    if (entry && entry->value) std::memcpy(&head, entry->value->parser_area, sizeof head);
    return head;
}

}  // namespace

int32_t eng_set_option_text(stmt_ctx* ctx, optpair* dataset, int32_t position, const char* text, int32_t length) {
    if (!ctx || !dataset || position != DRAVELLO_DS_PARTITIONS || !text || length < 0) return HOST_EBADARG;
    optentry* entry = dravello_partition_entry(dataset);
    if (!entry) return HOST_EBADARG;
    host_pool* pool = dataset->pool ? dataset->pool : ctx->pool;
    if (!entry->value) {
        entry->value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), POOL_ZERO));
        if (!entry->value) return X_ENOMEM;
    }
    auto* node = static_cast<dravello_list_node*>(pool_alloc(pool, sizeof(dravello_list_node), POOL_ZERO));
    auto* copy = static_cast<char*>(pool_alloc(pool, length + 1, POOL_ZERO));
    if (!node || !copy) return X_ENOMEM;
    std::memcpy(copy, text, static_cast<size_t>(length));
    node->value = copy;
    node->value_length = length;
    // An emptied list starts again from its head.
    if (dravello_partition_count(entry) == 0) {
        std::memcpy(entry->value->parser_area, &node, sizeof node);
    } else {
        auto* last = const_cast<dravello_list_node*>(first_node(entry));
        while (last->next) last = last->next;
        last->next = node;
    }
    entry->value->value.length = dravello_partition_count(entry) + 1;
    entry->present = 1;
    return 0;
}

std::vector<std::string> partition_clauses_of(const stmt_ctx* ctx) {
    std::vector<std::string> clauses;
    const optentry* entry = dravello_partition_entry(&ctx->dataset_opts);
    const int32_t count = dravello_partition_count(entry);
    const dravello_list_node* node = first_node(entry);
    for (int32_t i = 0; i < count && node; ++i, node = node->next)
        clauses.emplace_back(node->value, static_cast<size_t>(node->value_length));
    return clauses;
}

void set_partition_clause(const stmt_ctx* ctx, const std::string& clause) {
    clause_registry& r = registry();
    const std::lock_guard hold(r.lock);
    r.current[ctx] = clause;
}

void clear_partition_clause(const stmt_ctx* ctx) {
    clause_registry& r = registry();
    const std::lock_guard hold(r.lock);
    r.current.erase(ctx);
}

int32_t append_partition_clause(const stmt_ctx* ctx, sql_buffer* buf, int32_t condition_start) {
    std::string clause;
    {
        clause_registry& r = registry();
        const std::lock_guard hold(r.lock);
        const auto it = r.current.find(ctx);
        if (it == r.current.end()) return 0;
        clause = it->second;
    }
    const eng_keyword_pieces* kw = eng_keywords(ctx->conn->vector);
    const auto put = [buf](const eng_keyword& k) { return eng_sqlbuf_append(k.text, k.length, buf); };
    int32_t rc = 0;
    if (condition_start < 0 || condition_start > buf->length) {
        rc = put(kw->blank);
        if (rc == 0) rc = put(kw->where);
    } else {
        const std::string condition(buf->text + condition_start, static_cast<size_t>(buf->length - condition_start));
        buf->length = condition_start;
        buf->text[condition_start] = '\0';
        rc = put(kw->lparen);
        if (rc == 0) rc = eng_sqlbuf_append(condition.data(), static_cast<int32_t>(condition.size()), buf);
        if (rc == 0) rc = put(kw->rparen);
        if (rc == 0) rc = put(kw->blank);
        if (rc == 0) rc = put(kw->and_);
    }
    if (rc == 0) rc = eng_sqlbuf_append(clause.data(), static_cast<int32_t>(clause.size()), buf);
    return rc;
}
