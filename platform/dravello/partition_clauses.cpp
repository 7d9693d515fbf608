// The partition clauses of threaded reads, as DRAVELLO keeps and uses them.
#include "platform/dravello/partition_clauses.h"

#include <cstring>
#include <map>
#include <mutex>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "host/threaded_read.h"
#include "platform/dravello/dravello_options.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/option_tokenizer.h"

namespace {

// Made on first use: the module keeps no static initialiser of its own.
struct clause_registry {
    std::mutex lock;
    // Maps each open to the clause its read statement carries right now. Keyed by pointer, guarded
    // by lock.
    std::map<const stmt_ctx*, std::string> current;
};
clause_registry& registry() {
    static clause_registry r;
    return r;
}

// The list's head pointer is stored in the bytes of the value's parser_area. memcpy reads it
// without needing that area to be aligned. Gives null when the entry or its value is missing.
const dravello_list_node* first_node(const optentry* entry) {
    const dravello_list_node* head = nullptr;
    if (entry && entry->value) std::memcpy(&head, entry->value->parser_area, sizeof head);
    return head;
}

}  // namespace

// Appends one clause to the partition list. The node and the copied text come from the data set's
// pool, or the open's when it has none. They are zeroed, so the copy ends in a terminator and
// node->next starts null.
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
    // A failed allocation returns before the list is touched, so the list's clauses stay as they
    // were.
    if (!node || !copy) return X_ENOMEM;
    std::memcpy(copy, text, static_cast<size_t>(length));
    node->value = copy;
    node->value_length = length;
    // An emptied list starts again from its head.
    if (dravello_partition_count(entry) == 0) {
        std::memcpy(entry->value->parser_area, &node, sizeof node);
    } else {
        // With a non-empty list, the new node goes after the current tail.
        auto* last = const_cast<dravello_list_node*>(first_node(entry));
        while (last->next) last = last->next;
        last->next = node;
    }
    // The value's length becomes the old count plus one, the list's size after this append.
    entry->value->value.length = dravello_partition_count(entry) + 1;
    entry->present = 1;
    return 0;
}

// Reads clauses one at a time: skip blanks, require '(', then read up to the ')' that brings the
// depth back to zero. "(a < 10) (b IN (1,2))" gives "(a < 10)" and "(b IN (1,2))", with their
// parentheses kept.
bool split_partition_clauses(std::string_view text, std::vector<std::string>* clauses, std::string* why) {
    clauses->clear();
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    size_t i = 0;
    while (true) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size()) break;
        if (text[i] != '(') {
            *why = "each partition's WHERE clause goes in parentheses, as PARTITIONS='(id < 100) (id >= 100)'";
            return false;
        }
        const size_t begin = i;
        int depth = 0;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char ch = text[i];
            if (quote) {
                // A doubled quote stays inside the text.
                if (ch == quote && !(i + 1 < text.size() && text[i + 1] == quote)) quote = 0;
                else if (ch == quote) ++i;
                continue;
            }
            if (ch == '\'' || ch == '"') quote = ch;
            else if (ch == ';' || (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') ||
                     (ch == '/' && i + 1 < text.size() && text[i + 1] == '*')) {
                *why = "a clause holds a semicolon or a comment";
                return false;
            } else if (ch == '(') ++depth;
            else if (ch == ')' && --depth == 0) break;
        }
        // Reaching the end while depth is still above zero, or while inside a quote, means the
        // clause never closed.
        if (i == text.size()) {
            *why = quote ? "a quoted text of a clause is not closed" : "a clause's parenthesis is not closed";
            return false;
        }
        ++i;
        // i now stands past the ')', so a length of 2 can only be "()".
        if (i - begin == 2) {
            *why = "a clause is empty";
            return false;
        }
        clauses->emplace_back(text.substr(begin, i - begin));
    }
    // A blank or empty text yields no clauses and is refused as well.
    if (clauses->empty()) {
        *why = "it names no clause";
        return false;
    }
    return true;
}

// Fills out from the read's data-set options. Returns 0 with out empty when the DRAVELLO table is
// missing or shorter than DV_DS_COUNT, which the indexes below need.
int32_t partitions_asked(const stmt_ctx* ctx, partition_asked* out) {
    *out = {};
    const optpair& dataset = ctx->dataset_opts;
    if (!dataset.dravello_table || dataset.dravello_count < DV_DS_COUNT) return 0;
    // Sets the option name and the reason as the host message's two substitution texts, then gives
    // the refusal status.
    const auto refuse = [](const char* option, const std::string& why) {
        host_call<svc::set_msg_params>(module_host(), 2, option, static_cast<int32_t>(std::strlen(option)), why.data(),
                                       static_cast<int32_t>(why.size()));
        return DV_PARTITIONS_REFUSED;
    };
    const optentry& no_partition = dataset.dravello_table[DV_DS_NO_PARTITION];
    if (no_partition.given && no_partition.value) {
        const counted_text& v = no_partition.value->value;
        // The test ignores case, so yes, Yes and no are all accepted. Any other value, such as Y,
        // is refused with the value echoed back.
        if (dv_same_word(v.text, v.length, "YES", 3)) out->unthreaded = true;
        else if (!dv_same_word(v.text, v.length, "NO", 2))
            return refuse("NO_PARTITION", "it takes YES or NO, not '" + option_echo(v.text, v.length) + "'");
    }
    const optentry& partitions = dataset.dravello_table[DV_DS_PARTITIONS];
    if (partitions.given && partitions.value) {
        const counted_text& v = partitions.value->value;
        std::string why;
        // A null text or a non-positive length is split as empty, which is then refused as naming
        // no clause.
        if (!split_partition_clauses(std::string_view(v.text ? v.text : "", v.text && v.length > 0 ? v.length : 0),
                                     &out->clauses, &why))
            return refuse("PARTITIONS", why);
        // given is set only after the clauses split cleanly. given and unthreaded can both end up
        // true; out carries both.
        out->given = true;
    }
    return 0;
}

// Empties the list, then appends each clause in order. If an append fails, the clauses before it
// stay in the list.
int32_t set_partition_list(stmt_ctx* ctx, const std::vector<std::string>& clauses) {
    optentry* entry = dravello_partition_entry(&ctx->dataset_opts);
    dravello_partition_list_clear(entry);
    for (const std::string& clause : clauses) {
        const int32_t rc = eng_set_option_text(ctx, &ctx->dataset_opts, DRAVELLO_DS_PARTITIONS, clause.data(),
                                               static_cast<int32_t>(clause.size()));
        if (rc != 0) return rc;
    }
    return 0;
}

std::vector<std::string> partition_clauses_of(const stmt_ctx* ctx) {
    std::vector<std::string> clauses;
    const optentry* entry = dravello_partition_entry(&ctx->dataset_opts);
    const int32_t count = dravello_partition_count(entry);
    const dravello_list_node* node = first_node(entry);
    // Stops at the recorded count or at the end of the chain, whichever comes first.
    for (int32_t i = 0; i < count && node; ++i, node = node->next)
        clauses.emplace_back(node->value, static_cast<size_t>(node->value_length));
    return clauses;
}

// Replaces any clause already set for this open.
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

// The clause is copied out under the lock, so the buffer appends below run without holding it.
// With no clause set, buf is left alone and 0 returns.
int32_t append_partition_clause(const stmt_ctx* ctx, sql_buffer* buf, int32_t condition_start) {
    std::string clause;
    {
        clause_registry& r = registry();
        const std::lock_guard hold(r.lock);
        const auto it = r.current.find(ctx);
        if (it == r.current.end()) return 0;
        clause = it->second;
    }
    // Needs ctx->conn. The keyword pieces come from the engine's vector.
    const eng_keyword_pieces* kw = eng_keywords(ctx->conn->vector);
    const auto put = [buf](const eng_keyword& k) { return eng_sqlbuf_append(k.text, k.length, buf); };
    int32_t rc = 0;
    // An out-of-range start, such as -1 for no condition, appends the blank and WHERE pieces, then
    // the clause at the end of the statement.
    if (condition_start < 0 || condition_start > buf->length) {
        rc = put(kw->blank);
        if (rc == 0) rc = put(kw->where);
    } else {
        // The condition is copied before the buffer is cut back to condition_start, because the
        // appends write over that text. A condition a=1 becomes the pieces lparen, a=1, rparen,
        // blank and and_, followed by the clause. The parentheses keep an OR in the condition from
        // widening the partition's rows.
        const std::string condition(buf->text + condition_start, static_cast<size_t>(buf->length - condition_start));
        buf->length = condition_start;
        // Keeps the buffer terminated at its shortened length.
        buf->text[condition_start] = '\0';
        rc = put(kw->lparen);
        if (rc == 0) rc = eng_sqlbuf_append(condition.data(), static_cast<int32_t>(condition.size()), buf);
        if (rc == 0) rc = put(kw->rparen);
        if (rc == 0) rc = put(kw->blank);
        if (rc == 0) rc = put(kw->and_);
    }
    // Runs in both branches. If an earlier piece fails, the buffer is left partly written.
    if (rc == 0) rc = eng_sqlbuf_append(clause.data(), static_cast<int32_t>(clause.size()), buf);
    return rc;
}
