// Changes a rollback cannot take back (kept_changes.h).
#include "engine/write/kept_changes.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/driver_facts.h"
#include "engine/write/catalog_probe.h"
#include "engine/write/row_identity.h"
#include "host/module_globals.h"
#include "engine/text/number_text.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t MSG_SET_ODBC = 591;
constexpr int32_t MSG_CHANGES_STAY = 95;
constexpr size_t KEYS_SHOWN = 5;
constexpr int32_t C_CHAR = 1, SQL_VARCHAR_TYPE = 12, PARAM_INPUT = 1;
constexpr int64_t NULL_DATA = -1, NTS = -3;

// The storage engine of the table and whether it has transactions; a
// database named by QUALIFIER, else the connection's.
constexpr char k_transactions_query[] =
    "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e "
    "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = COALESCE(?, DATABASE()) AND t.TABLE_NAME = ?";

struct open_changes {
    int64_t count = 0;
    std::vector<std::string> keys;  // the first few
};
// One lock over every open: the changes of one open come one at a time.
// Made on first use: the module has no static initialisers.
struct all_opens {
    std::mutex lock;
    std::map<const void*, open_changes> opens;  // the opens whose table does not roll back
};
all_opens& opens() {
    static all_opens all;
    return all;
}

// False when the data source says the table's storage has no transactions.
bool rolls_back(update_call& c) {
    catalog_probe probe(c);
    if (!probe.made()) return true;
    std::string schema(probe.catalog ? probe.catalog : "", static_cast<size_t>(probe.catalog_length));
    std::string table(c.ctx->dbms_table_name ? c.ctx->dbms_table_name : "",
                      static_cast<size_t>(c.ctx->dbms_table_name_length > 0 ? c.ctx->dbms_table_name_length : 0));
    int64_t schema_word = schema.empty() ? NULL_DATA : NTS, table_word = NTS;
    char answer[8] = {};
    int64_t answer_length = 0;
    const int32_t query_length = static_cast<int32_t>(sizeof k_transactions_query - 1);
    void* const hstmt = probe.hstmt;
    diag_record* const quiet = &probe.quiet;
    bool ok = odbc_ok(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, hstmt, k_transactions_query, query_length,
                                                  quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, hstmt, 1, PARAM_INPUT, C_CHAR,
                                                      SQL_VARCHAR_TYPE, uint64_t{256}, 0, schema.data(), int64_t{0},
                                                      &schema_word, quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, hstmt, 2, PARAM_INPUT, C_CHAR,
                                                      SQL_VARCHAR_TYPE, uint64_t{256}, 0, table.data(), int64_t{0},
                                                      &table_word, quiet));
    ok = ok && odbc_ok(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, hstmt, quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, hstmt, 1, C_CHAR, answer, int64_t{sizeof answer},
                                                &answer_length, quiet));
    ok = ok && odbc_ok(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, nullptr, hstmt, quiet));
    return !(ok && answer_length == 2 && std::memcmp(answer, "NO", 2) == 0);
}

// A column's value in the row as zor prints it, near enough to name a row.
std::string value_text(const table_column& t, const char* row) {
    if (t.host_kind == HOST_KIND_NUMERIC) {
        if (host_value_missing(row + t.value_offset)) return ".";
        double v;
        std::memcpy(&v, row + t.value_offset, sizeof v);
        return text_shortest_number(v, false);
    }
    const text_value tv = text_of(t, row);
    return tv.text && tv.length > 0 ? std::string(tv.text, static_cast<size_t>(tv.length)) : std::string();
}

// The columns that name a row: the primary key's, else the first column.
std::vector<int32_t> key_columns(const stmt_ctx* ctx) {
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    const stmt_rec* read = state ? state->read_stmt : nullptr;
    if (read && (read->flags & READ_ROW_BY_KEY) && read->key_buffer) {
        const auto* key = static_cast<const int32_t*>(read->key_buffer);
        return std::vector<int32_t>(key + 1, key + 1 + key[0]);
    }
    return {0};
}

// The row's key, or the key's names (row null), its parts joined by "/".
std::string key_text(const stmt_ctx* ctx, const char* row) {
    const table_desc* table = ctx->table;
    std::string text;
    for (const int32_t k : key_columns(ctx)) {
        if (!table || k < 0 || k >= table->visible_count) continue;
        const table_column& t = table->columns[k];
        if (!text.empty()) text += "/";
        if (row) text += value_text(t, row);
        else if (t.name && t.name_length > 0) text.append(t.name, static_cast<size_t>(t.name_length));
    }
    return text;
}

}  // namespace

void kept_changes_begin(update_call& c) {
    if (!driver_has(c.info, driver_fact::tables_may_not_roll_back) || !c.record || rolls_back(c)) return;
    all_opens& all = opens();
    std::lock_guard lock(all.lock);
    all.opens[c.ctx] = {};
}

void kept_changes_note(update_call& c, const char* host_row) {
    all_opens& all = opens();
    std::lock_guard lock(all.lock);
    const auto it = all.opens.find(c.ctx);
    if (it == all.opens.end()) return;
    if (++it->second.count <= static_cast<int64_t>(KEYS_SHOWN))
        it->second.keys.push_back(host_row ? key_text(c.ctx, host_row) : std::string());
}

void kept_changes_end(stmt_ctx* ctx, bool discarded) {
    open_changes changes;
    {
        all_opens& all = opens();
        std::lock_guard lock(all.lock);
        const auto it = all.opens.find(ctx);
        if (it == all.opens.end()) return;
        changes = std::move(it->second);
        all.opens.erase(it);
    }
    if (!discarded || changes.count == 0) return;
    const std::string rows = std::to_string(changes.count) + (changes.count == 1 ? " row stays" : " rows stay");
    std::string keys = key_text(ctx, nullptr) + " ";
    for (size_t k = 0; k < changes.keys.size(); ++k) keys += (k ? ", " : "") + changes.keys[k];
    if (changes.count > static_cast<int64_t>(KEYS_SHOWN)) keys += ", ...";
    host_call<svc::put_msg>(module_host(), MSG_SET_ODBC, MSG_CHANGES_STAY, static_cast<int32_t>(rows.size()),
                            rows.c_str(), static_cast<int32_t>(keys.size()), keys.c_str());
}
