#include "platform/dravello/table_swap.h"

#include <cstring>
#include <vector>

#include "host/host_objects.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/write_replace.h"
#include "platform/dravello/write_road.h"
#include "records/driver_records.h"

namespace {

constexpr int SLOT_DUEXEC = 525;
constexpr int32_t k_name_bytes = 512;
constexpr int32_t TABLE_ABSENT = -12345;
using exec_op = int32_t (*)(stmt_ctx* ctx, char* text);
using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);

enum class swap_form { two_steps, one_transaction, rename_aside };

const dbms_info* info_of(const conn_block* library) {
    const conn_block* connection = library ? library_connection(library) : nullptr;
    const auto* record = connection ? static_cast<const dbconstr*>(connection->pdbconstr) : nullptr;
    return record ? record->dbms_info : nullptr;
}

bool named(const dbms_info* info, const char* name) {
    return std::strncmp(info->dbms_name, name, std::strlen(name)) == 0;
}

// The data sources whose DDL the swap is known to keep whole. An emulated
// data source (SQL Server, Synapse, Netezza over PostgreSQL) keeps its own
// rename statement, through the driver's operations.
swap_form form_of(const conn_block* library) {
    const dbms_info* info = info_of(library);
    if (!info) return swap_form::two_steps;
    const uint32_t type = info->dbms_type;
    if (type & (DBMS_SQLSERVER | DBMS_SYBASE | DBMS_AZURE | DBMS_NETEZZA)) return swap_form::two_steps;
    if ((type & DBMS_POSTGRESQL) || named(info, "SQLite")) return swap_form::one_transaction;
    if ((type & DBMS_MYSQL) || named(info, "MariaDB")) return swap_form::rename_aside;
    return swap_form::two_steps;
}

int32_t length_of(const std::string& s) { return static_cast<int32_t>(s.size()); }

// The table's reference as the driver's duqualtbl writes it for an open of
// the table with these data-set options.
int32_t reference(dbms_vector* v, conn_block* library, const std::string& table, const std::string& options,
                  std::string* out) {
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, table.data(), length_of(table), options.data(), length_of(options), 0, &ctx);
    if (rc != 0) return rc;
    sql_buffer buf{};
    rc = eng_sqlbuf_init(ctx->pool, &buf, k_name_bytes);
    if (rc == 0) rc = v->op<duqualtbl_fn>(SLOT_DUQUALTBL)(ctx, &buf);
    if (rc == 0) out->assign(buf.text, static_cast<size_t>(buf.length));
    eng_sqlbuf_free(&buf);
    road_close(v, ctx, nullptr);
    return rc;
}

// The name alone, as the new name of ALTER TABLE ... RENAME TO takes it:
// the same writer with the catalog and schema left out.
int32_t bare_name(dbms_vector* v, conn_block* library, const std::string& table, const std::string& options,
                  std::string* out) {
    return reference(v, library, table, options + " QUALIFIER='' SCHEMA=''", out);
}

// Statements through the driver's direct execute, on one open of the
// library's connection.
class runner {
public:
    runner(dbms_vector* v, conn_block* library) : v_(v) {
        status_ = road_open(v, library, nullptr, 0, nullptr, 0, 0, &ctx_);
    }
    ~runner() { road_close(v_, ctx_, nullptr); }
    runner(const runner&) = delete;
    runner& operator=(const runner&) = delete;

    int32_t status() const { return status_; }
    // The message of the last failed statement, and the same set again as
    // the message's substitution text (a later statement may have set its own).
    std::string message() const {
        const int32_t n = ctx_->error.msg_length;
        return n > 0 ? std::string(ctx_->error.msg_text, static_cast<size_t>(n < ERRBLOCK_MSG_BYTES ? n : ERRBLOCK_MSG_BYTES))
                     : std::string();
    }
    static void report(const std::string& message) {
        host_call<svc::set_msg_params>(module_host(), 1, message.data(), length_of(message));
    }
    int32_t run(const std::string& text) {
        auto* copy = static_cast<char*>(pool_alloc(ctx_->pool, length_of(text) + 1, POOL_ZERO));
        if (!copy) return X_ENOMEM;
        std::memcpy(copy, text.data(), text.size());
        return v_->op<exec_op>(SLOT_DUEXEC)(ctx_, copy);
    }

private:
    dbms_vector* v_;
    stmt_ctx* ctx_ = nullptr;
    int32_t status_ = 0;
};

// The connection keeps autocommit as the library has it.
bool library_autocommits(const conn_block* library) {
    const conn_block* connection = library_connection(library);
    return connection && (connection->flags & CONN_FLAG_AUTOCOMMIT);
}

// The old table is not there any more: another session dropped or renamed
// it while the rows went in.
bool old_gone(dbms_vector* v, const table_swap& s) {
    return road_exists(v, s.library, s.table.data(), length_of(s.table), s.options.data(), length_of(s.options)) ==
           TABLE_ABSENT;
}

// The statements in one transaction: 0 committed; else rolled back, the
// failed statement's message kept, or (*unknown) the commit itself failed.
int32_t in_one_transaction(runner& r, const std::vector<std::string>& statements, bool* unknown) {
    *unknown = false;
    int32_t rc = r.run("ODBC::SQLSetConnectOption('AUTOCOMMIT','OFF')");
    for (size_t k = 0; rc == 0 && k < statements.size(); ++k) rc = r.run(statements[k]);
    if (rc == 0) {
        rc = r.run("ODBC::SQLTransact('COMMIT')");
        *unknown = rc != 0;
        return rc;
    }
    const std::string failed = r.message();
    (void)r.run("ODBC::SQLTransact('ROLLBACK')");
    runner::report(failed);
    return rc;
}

// DROP TABLE old and ALTER TABLE new RENAME TO old in one transaction:
// readers see the old table until the commit, then the new one.
int32_t one_transaction(dbms_vector* v, const table_swap& s, uint32_t* outcome) {
    std::string old_ref, work_ref, old_bare;
    // Every name first: an open may set the connection's autocommit itself.
    int32_t rc = reference(v, s.library, s.table, s.options, &old_ref);
    if (rc == 0) rc = reference(v, s.library, s.work, s.options, &work_ref);
    if (rc == 0) rc = bare_name(v, s.library, s.table, s.options, &old_bare);
    if (rc != 0) return rc;
    runner r(v, s.library);
    if (r.status() != 0) return r.status();
    const std::string rename = "ALTER TABLE " + work_ref + " RENAME TO " + old_bare;
    bool unknown = false;
    rc = in_one_transaction(r, {"DROP TABLE " + old_ref, rename}, &unknown);
    if (rc == 0) *outcome |= OUTPUT_OLD_DROPPED | OUTPUT_RENAMED;
    else if (!unknown && old_gone(v, s) && (rc = in_one_transaction(r, {rename}, &unknown)) == 0)
        *outcome |= OUTPUT_OLD_GONE | OUTPUT_RENAMED;
    if (unknown) *outcome |= OUTPUT_SWAP_UNKNOWN;
    if (library_autocommits(s.library)) (void)r.run("ODBC::SQLSetConnectOption('AUTOCOMMIT','ON')");
    return rc;
}

// RENAME TABLE old TO aside, new TO old: one statement, which MariaDB
// carries out whole or not at all; then the old rows go with the aside.
int32_t rename_aside(dbms_vector* v, const table_swap& s, uint32_t* outcome) {
    std::string aside;
    int32_t rc = replace_free_name(v, s.library, s.table, s.options, &aside);
    std::string old_ref, work_ref, aside_ref;
    if (rc == 0) rc = reference(v, s.library, s.table, s.options, &old_ref);
    if (rc == 0) rc = reference(v, s.library, s.work, s.options, &work_ref);
    if (rc == 0) rc = reference(v, s.library, aside, s.options, &aside_ref);
    if (rc != 0) return rc;
    runner r(v, s.library);
    if (r.status() != 0) return r.status();
    rc = r.run("RENAME TABLE " + old_ref + " TO " + aside_ref + ", " + work_ref + " TO " + old_ref);
    if (rc != 0) {
        if (!old_gone(v, s)) return rc;
        rc = r.run("RENAME TABLE " + work_ref + " TO " + old_ref);
        if (rc == 0) *outcome |= OUTPUT_OLD_GONE | OUTPUT_RENAMED;
        return rc;
    }
    *outcome |= OUTPUT_OLD_DROPPED | OUTPUT_RENAMED;
    if (r.run("DROP TABLE " + aside_ref) != 0)
        host_call<svc::log_printf>(module_host(),
                                   "WARNING: The table %s is replaced, but the table %s, which holds its old rows, "
                                   "could not be dropped: %s Drop it.\n",
                                   s.table.c_str(), aside.c_str(), r.message().c_str());
    return 0;
}

int32_t two_steps(dbms_vector* v, const table_swap& s, uint32_t* outcome) {
    int32_t rc = road_drop(v, s.library, s.table.data(), length_of(s.table), s.options.data(), length_of(s.options));
    if (rc != 0) return rc;
    *outcome |= OUTPUT_OLD_DROPPED;
    rc = road_rename(v, s.library, s.work.data(), length_of(s.work), s.table.data(), length_of(s.table),
                     s.options.data(), length_of(s.options));
    if (rc == 0) *outcome |= OUTPUT_RENAMED;
    return rc;
}

}  // namespace

int32_t swap_tables(dbms_vector* v, const table_swap& swap, uint32_t* outcome) {
    switch (form_of(swap.library)) {
    case swap_form::one_transaction: return one_transaction(v, swap, outcome);
    case swap_form::rename_aside: return rename_aside(v, swap, outcome);
    case swap_form::two_steps: break;
    }
    return two_steps(v, swap, outcome);
}
