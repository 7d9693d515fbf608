// The Azure Synapse emulation (synapse_emulation.h).
#include "platform/emulate/synapse_emulation.h"

#include <odbcinst.h>

#include <atomic>
#include <mutex>

#include "odbclayer/odbc_vector.h"

#include "platform/emulate/emulating_vector.h"
#include "platform/emulate/sqlserver_emulation.h"
#include "platform/emulate/synapse_copy.h"

namespace emulate {
namespace {

std::mutex g_mutex;
pg_target g_pg;
std::atomic<int64_t> g_loads{0};
std::atomic<int64_t> g_last_rows{0};

std::string profile(const std::string& dsn, const char* key) {
    char value[512] = {0};
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return value;
}

// A dollar-quoted text that cannot end early.
std::string dollar_quoted(const std::string& s) {
    std::string tag = "$e$";
    while (s.find(tag) != std::string::npos) tag.insert(1, "x");
    return tag + s + tag;
}

// The value of "@name =" in an sp_tables call, its quotes taken off.
std::string sp_argument(std::string_view sql, std::string_view name) {
    const size_t at = sql.find(name);
    if (at == std::string_view::npos) return {};
    size_t i = sql.find('=', at);
    if (i == std::string_view::npos) return {};
    ++i;
    while (i < sql.size() && sql[i] == ' ') ++i;
    std::string out;
    const char q = i < sql.size() && (sql[i] == '"' || sql[i] == '\'' || sql[i] == '[') ? sql[i] : 0;
    const char end = q == '[' ? ']' : q;
    if (q) ++i;
    for (; i < sql.size(); ++i) {
        if (q ? sql[i] == end : (sql[i] == ',' || sql[i] == ' ')) break;
        out += sql[i];
    }
    return out;
}

std::string pg_literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// sp_tables answers as Synapse does: one row per table of that name
// (qualifier, owner, name, type, remarks), none when there is none.
std::string sp_tables_query(std::string_view sql) {
    std::string q = "SELECT CAST(table_catalog AS varchar) AS TABLE_QUALIFIER, CAST(table_schema AS varchar) AS "
                    "TABLE_OWNER, CAST(table_name AS varchar) AS TABLE_NAME, CAST('TABLE' AS varchar) AS TABLE_TYPE, "
                    "CAST(NULL AS varchar) AS REMARKS FROM information_schema.tables WHERE table_name = " +
                    pg_literal(sp_argument(sql, "@table_name"));
    const std::string owner = sp_argument(sql, "@table_owner");
    if (!owner.empty()) q += " AND table_schema = " + pg_literal(owner);
    return q;
}

// The rows the last COPY INTO of this thread loaded, which SQLRowCount
// answers until another statement runs; -1 when the last was none.
thread_local int64_t t_copied_rows = -1;

int32_t rowcount(void* hstmt, int64_t* count, diag_record* diag) {
    if (t_copied_rows >= 0 && count && !passes_through(hstmt)) {
        *count = t_copied_rows;
        return 0;
    }
    return reinterpret_cast<ov_rowcount_fn>(real().slot[OV_SQLROWCOUNT])(hstmt, count, diag);
}

std::optional<std::string> carry_out(std::string_view sql) {
    t_copied_rows = -1;
    if (sql.starts_with("sp_tables")) return sp_tables_query(sql);
    auto c = parse_copy_into(sql);
    if (!c) return sqlserver_to_postgresql(sql);
    pg_target pg;
    {
        std::lock_guard lock(g_mutex);
        pg = g_pg;
    }
    const load_outcome o = run_copy_into(pg, *c);
    ++g_loads;
    g_last_rows = o.rows;
    if (o.ok) {
        t_copied_rows = o.rows;
        return std::string("DO $$BEGIN END$$");
    }
    std::string state = o.sqlstate.size() == 5 ? o.sqlstate : "42000";
    return "DO $$BEGIN RAISE EXCEPTION USING ERRCODE = '" + state + "', MESSAGE = " + dollar_quoted(o.message) +
           "; END$$";
}

}  // namespace

int32_t bind_synapse(const synapse_options& options) {
    {
        std::lock_guard lock(g_mutex);
        g_pg.host = profile(options.real_dsn, "Servername");
        g_pg.port = profile(options.real_dsn, "Port");
        g_pg.dbname = profile(options.real_dsn, "Database");
        g_pg.user = options.user.empty() ? profile(options.real_dsn, "Username") : options.user;
        g_pg.password = options.password.empty() ? profile(options.real_dsn, "Password") : options.password;
    }
    g_loads = 0;
    g_last_rows = 0;
    sqlserver_options ss;
    ss.data_source_name = options.data_source_name;
    ss.engine_edition = 6;
    answers a = sqlserver_answers(ss);
    a.rewrite = &carry_out;
    const int32_t rc = bind_sqlserver_answers(a, 6);
    // COPY INTO's row count is the rows it loaded, as Synapse answers it.
    if (rc == 0) override_slot(OV_SQLROWCOUNT, reinterpret_cast<const void*>(&rowcount));
    return rc;
}

int64_t synapse_loads() { return g_loads; }
int64_t synapse_last_rows() { return g_last_rows; }

}  // namespace emulate
