// ducommit, dumatchconn, dugetdsn, dutblhook and dugensel.
#include "engine/core/small_ops.h"

#include <cstring>

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/option_values.h"
#include "engine/text/text_padded.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int32_t SQL_ATTR_AUTOCOMMIT_ = 102;
constexpr int32_t SQL_IS_INTEGER_ = -6;
constexpr int32_t SQL_COMMIT_ = 0;


// DRAVELLO's LIBNAME entries the sharing test reads or defaults.
constexpr int DRV_ENTRY_GENERIC_0 = 0;
constexpr int DRV_ENTRY_READ_LOCK = 6;
constexpr int DRV_ENTRY_GENERIC_11 = 11;
constexpr int DRV_ENTRY_OVERRIDE = 19;

engine_ctx* context_of(const dbms_vector* v) { return static_cast<engine_ctx*>(v->slot(SLOT_ENG_PRIVATE)); }

void diag_on_error_block(diag_record* diag, conn_block* conn) {
    std::memset(diag, 0, sizeof *diag);
    diag->msg_text = conn->error.diag_text;
    diag->msg_length = &conn->error.diag_length;
}

// The option's DBMS-encoded copy; an option not present is the empty text.
struct view {
    const char* text = "";
    int32_t length = 0;
};
view option_copy(const optentry* e) {
    view v;
    if (e && e->present && e->value && e->value->dbms_copy.text) {
        v.text = e->value->dbms_copy.text;
        v.length = e->value->dbms_copy.length;
    }
    return v;
}
view slot_text(const counted_text& t) {
    view v;
    if (t.text) {
        v.text = t.text;
        v.length = t.length;
    }
    return v;
}

bool equal_padded(view a, view b) { return text_compare_padded(a.text, a.length, b.text, b.length) == 0; }
bool equal_nocase(view a, view b) { return text_equal_nocase(a.text, a.length, b.text, b.length) == 1; }
bool equal_exact(view a, view b) {
    return a.length == b.length && std::memcmp(a.text, b.text, static_cast<size_t>(a.length)) == 0;
}

// An isolation level the new library did not set matches only a candidate
// that had none.
bool isolation_matches(const optentry* e, const counted_text& candidate) {
    if (!e || !e->present) return slot_text(candidate).length == 0;
    return equal_nocase(option_copy(e), slot_text(candidate));
}

optentry* dravello_entry(optpair* pair, int n) {
    if (!pair->dravello_table || n >= pair->dravello_count) return nullptr;
    return &pair->dravello_table[n];
}

bool user_gave(optpair* pair, int n) {
    const optentry* e = dravello_entry(pair, n);
    return e && e->given;
}

// Replaces the entry's value text by the word, marked present and
// defaulted. 0 or X_ENOMEM.
int32_t default_entry(optpair* pair, int n, const char* word) {
    optentry* e = dravello_entry(pair, n);
    if (!e) return 0;
    if (!e->value) {
        e->value = optval_new(pair->pool, POOL_ZERO);
        if (!e->value) return X_ENOMEM;
    }
    counted_text& slot = e->value->value;
    counted_text fresh{};
    if (counted_text_fill(&fresh, pair->pool, word, static_cast<int32_t>(std::strlen(word))) != 0) return X_ENOMEM;
    if (slot.text && slot.owner) pool_free(slot.owner, slot.text, slot.capacity);
    fresh.owner = pair->pool;
    slot = fresh;
    e->present = 1;
    e->default_mark = 1;
    return 0;
}

}  // namespace

int32_t ducommit(conn_block* conn) {
    diag_record diag;
    diag_on_error_block(&diag, conn);
    if (!(conn->flags & CONN_FLAG_AUTOCOMMIT)) return 0;

    const host_vector* hv = module_host();
    auto* record = static_cast<dbconstr*>(conn->pdbconstr);
    int32_t autocommit = 1;
    const int32_t rc = odbc_call<ov_getconnectattr_fn>(hv, OV_SQLGETCONNECTATTR, record->hdbc, SQL_ATTR_AUTOCOMMIT_,
                                                       &autocommit, SQL_IS_INTEGER_, &diag);
    if ((rc != 0 && rc != 1) || autocommit != 0) return 0;
    // The diagnostics of a failed commit stay in the error block; the caller
    // reports them.
    return odbc_call<ov_endtran_fn>(hv, OV_SQLENDTRAN, conn, context_of(conn->vector)->henv, record->hdbc, SQL_COMMIT_,
                                 &diag);
}

int32_t dumatchconn(conn_block* conn, dbconstr** candidate_out) {
    const dbconstr* c = *candidate_out;
    optpair* pair = &conn->libname_opts;
    auto opt = [&](int n) { return option_copy(option_entry(pair, n)); };

    const bool case_sensitive = c->dbms_info && c->dbms_info->identifier_case == 3;
    if (case_sensitive ? !equal_padded(opt(LIB_UID), slot_text(c->uid)) : !equal_nocase(opt(LIB_UID), slot_text(c->uid)))
        return 0;
    if (!equal_padded(opt(LIB_PWD), slot_text(c->pwd))) return 0;
    if (!equal_padded(opt(LIB_DB), slot_text(c->dsn))) return 0;
    if (!isolation_matches(option_entry(pair, LIB_READ_ISOLATION_LEVEL), c->read_isolation)) return 0;
    if (!isolation_matches(option_entry(pair, LIB_UPDATE_ISOLATION_LEVEL), c->update_isolation)) return 0;
    if (!(conn->flags & CONN_FLAG_AUTOCOMMIT) && !equal_nocase(opt(LIB_SQL_FUNCTIONS), slot_text(c->sql_functions)))
        return 0;
    // A connect string carries the password: it matches only byte for byte.
    if (!equal_exact(opt(LIB_NOPROMPT), slot_text(c->connect_string))) return 0;
    const optentry* lock = dravello_entry(pair, DRV_ENTRY_READ_LOCK);
    view lock_text;
    if (lock && lock->present && lock->value && lock->value->value.text)
        lock_text = {lock->value->value.text, lock->value->value.length};
    if (!equal_nocase(lock_text, slot_text(c->read_lock))) return 0;

    const char* word = c->generic_opts_yes == 1 ? "YES" : "NO";
    const bool override_given = user_gave(pair, DRV_ENTRY_OVERRIDE);
    int32_t rc = 0;
    if (!override_given && !user_gave(pair, DRV_ENTRY_GENERIC_11)) rc = default_entry(pair, DRV_ENTRY_GENERIC_11, word);
    if (rc == 0 && !override_given && !user_gave(pair, DRV_ENTRY_GENERIC_0))
        rc = default_entry(pair, DRV_ENTRY_GENERIC_0, word);
    return rc == 0 ? 1 : rc;
}

int32_t dugetdsn(optpair* libname_opts, const char** text, int32_t* length) {
    const view v = option_copy(option_entry(libname_opts, LIB_DB));
    *text = v.text;
    *length = v.length;
    return 0;
}

int32_t dutblhook(void* a, void* b, void* c) {
    // The first argument is the statement's context.
    dbms_vector* vector = static_cast<stmt_ctx*>(a)->conn->vector;
    return vector->op<eng_table_hook_fn>(SLOT_ENG_TABLE_HOOK)(a, b, c, vector);
}

int32_t dugensel(stmt_ctx* ctx, void* b, void* c) {
    dbms_vector* vector = ctx->conn->vector;
    int32_t rc = vector->op<eng_build_stmt_fn>(SLOT_ENG_BUILD_STMT)(ctx, b, c, &ctx->sql);
    if (rc != 0) return rc;

    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const bool db2_read_only = record && record->dbms_info && (record->dbms_info->dbms_type & DBMS_DB2_READONLY);
    if (!(ctx->flags & STMT_FLAG_READ) || !db2_read_only) return 0;

    const eng_keyword_pieces* kw = eng_keywords(vector);
    if (!kw) return X_ENOSUP;  // a DRAVELLO without keyword pieces cannot take the clause
    const engine_ctx* engine = context_of(vector);
    auto append = vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    rc = append(kw->blank.text, kw->blank.length, &ctx->sql);
    if (rc == 0) rc = append(kw->for_.text, kw->for_.length, &ctx->sql);
    if (rc == 0) rc = append(engine->kw_read_only.text, engine->kw_read_only.length, &ctx->sql);
    return rc;
}
