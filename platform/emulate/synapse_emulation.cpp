// The Azure Synapse emulation (synapse_emulation.h).
#include "platform/emulate/synapse_emulation.h"

#include <libpq-fe.h>
#include <odbcinst.h>

#include <atomic>
#include <cstring>
#include <future>
#include <random>
#include <thread>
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

// The statement that fails as the load failed, with its SQLSTATE and message.
std::string failure_statement(const load_outcome& o) {
    const std::string state = o.sqlstate.size() == 5 ? o.sqlstate : "42000";
    return "DO $$BEGIN RAISE EXCEPTION USING ERRCODE = '" + state + "', MESSAGE = " + dollar_quoted(o.message) +
           "; END$$";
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
    return failure_statement(o);
}

// COPY INTO runs as Synapse runs it: the data source works while the
// statement waits, and cancelling the statement stops the load. The load
// runs beside the statement, holding an advisory lock of its own; the
// statement the driver executes waits for that lock, so it lasts as long
// as the load, on whichever thread the engine executes it, and a cancel of
// it (SQLCancel, an attention) ends the wait and cancels the load.
ov_sqlexecdirect_fn g_emulated_execdirect = nullptr;

std::string lock_key() {
    static std::atomic<int64_t> next{0};
    std::random_device random;
    const int64_t high = static_cast<int64_t>(random() & 0x3FFFFFFF) << 32;
    return std::to_string(high | (++next & 0xFFFFFFFF));
}

int32_t copy_into_execdirect(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                             int32_t display_length, diag_record* diag) {
    std::optional<copy_into> c;
    if (text && !passes_through(hstmt))
        c = parse_copy_into(std::string_view(text, length >= 0 ? static_cast<size_t>(length) : std::strlen(text)));
    if (!c) return g_emulated_execdirect(ctx, hstmt, text, length, display, display_length, diag);
    t_copied_rows = -1;
    pg_target pg;
    {
        std::lock_guard lock(g_mutex);
        pg = g_pg;
    }
    const std::string key = lock_key();
    std::promise<bool> held;  // the load holds the lock (false: it could not take it)
    std::future<bool> holding = held.get_future();
    load_outcome outcome;
    std::atomic<bool> stop{false};
    std::thread load([&] {
        std::string refused;
        PGconn* lock = connect_pg(pg, &refused);
        PGresult* r = lock ? PQexec(lock, ("SELECT pg_advisory_lock(" + key + ")").c_str()) : nullptr;
        const bool locked = r && PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        held.set_value(locked);
        outcome = run_copy_into(pg, *c, &stop);
        if (lock) PQfinish(lock);  // the lock goes with its session
    });
    // The trace shows the driver's own text.
    const char* shown = display_length != 0 ? display : text;
    const int32_t shown_length =
        display_length != 0 ? display_length : length >= 0 ? length : static_cast<int32_t>(std::strlen(text));
    const auto run = [&](const std::string& sql) {
        return reinterpret_cast<ov_sqlexecdirect_fn>(real().slot[OV_SQLEXECDIRECT])(
            ctx, hstmt, sql.c_str(), static_cast<int32_t>(sql.size()), shown, shown_length, diag);
    };
    int32_t rc = 0;
    if (holding.get()) {
        rc = run("DO $$BEGIN PERFORM pg_advisory_lock(" + key + "); PERFORM pg_advisory_unlock(" + key + "); END$$");
        // The wait was cancelled or failed: so is the load.
        if (rc != 0 && rc != 1) {
            stop = true;
            cancel_copy_into(&stop);
        }
    }
    load.join();
    ++g_loads;
    g_last_rows = outcome.rows;
    if (rc != 0 && rc != 1) return rc;
    if (outcome.ok) {
        t_copied_rows = outcome.rows;
        return rc;
    }
    return run(failure_statement(outcome));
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
    if (rc == 0) {
        g_emulated_execdirect = reinterpret_cast<ov_sqlexecdirect_fn>(bound_slot(OV_SQLEXECDIRECT));
        override_slot(OV_SQLEXECDIRECT, reinterpret_cast<const void*>(&copy_into_execdirect));
    }
    return rc;
}

int64_t synapse_loads() { return g_loads; }
int64_t synapse_last_rows() { return g_last_rows; }

}  // namespace emulate
