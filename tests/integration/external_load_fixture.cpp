#include "tests/integration/external_load_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>

#include "records/driver_records.h"
#include "platform/host/standin.h"
#include "tests/support/engine_session.h"

namespace extload {

double missing() {
    const uint64_t bits = HOST_MISSING_BITS;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void external_load::SetUp() {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    pg = d;
    session = std::make_unique<readroad::library_session>();
}

void external_load::TearDown() {
    if (!session) return;
    session->disconnect();
    emulate::netezza_remove();
    standin::sleep_virtual(false);
    session.reset();
}

int32_t external_load::connect(const std::string& more, bool reader_never_opens,
                               const std::string& load_information, const std::string& refuse_load) {
    emulate::netezza_remove();
    emulate::netezza_options o;
    o.dsn = pg->dsn + "_nz";
    o.real_dsn = pg->dsn;
    o.reader_never_opens = reader_never_opens;
    o.load_information = load_information;
    o.refuse_load = refuse_load;
    EXPECT_EQ(emulate::netezza_install(standin::host(), o), 0);
    testenv::dsn_info emulated = *pg;
    emulated.dsn = o.dsn;
    return session->connect(emulated, more);
}

namespace {

void put_row(stmt_ctx* ctx, const host_values& values) {
    char* row = static_cast<char*>(ctx->host_row);
    for (size_t k = 0; k < values.size(); ++k) {
        const table_column& t = ctx->table->columns[k];
        if (t.host_kind == HOST_KIND_NUMERIC) {
            std::memcpy(row + t.value_offset, &values[k].number, 8);
        } else if (t.host_kind == HOST_KIND_CHAR) {
            std::memset(row + t.value_offset, ' ', static_cast<size_t>(t.value_length));
            std::memcpy(row + t.value_offset, values[k].text.data(),
                        std::min<size_t>(values[k].text.size(), static_cast<size_t>(t.value_length)));
        } else {
            const char* text = values[k].text.data();
            const int32_t length = static_cast<int32_t>(values[k].text.size());
            std::memcpy(row + t.value_offset, &text, sizeof text);
            std::memcpy(row + t.value_offset + 8, &length, sizeof length);
        }
    }
}

}  // namespace

int32_t external_load::load(const std::string& table, const std::string& dataset,
                            const std::vector<host_column_spec>& columns, const std::vector<host_values>& rows,
                            int32_t* close_status, uint8_t flag_byte) {
    output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), dataset.c_str(),
                           static_cast<int32_t>(dataset.size()), columns.data(), static_cast<int32_t>(columns.size()),
                           1};
    stmt_ctx* out = nullptr;
    int32_t rc = session->ops()->output_open(session->vector(), session->library(), &spec, &out);
    if (rc != 0) {
        *close_status = 0;
        return rc;
    }
    out->flag_byte |= flag_byte;
    int32_t first = 0;
    for (const host_values& values : rows) {
        put_row(out, values);
        rc = session->ops()->output_row(session->vector(), out);
        if (first == 0 && rc != 0) first = rc;
    }
    *close_status = session->ops()->output_close(session->vector(), out);
    return first;
}

std::vector<std::string> external_load::query(const std::string& sql) {
    testenv::odbc_link link(*pg);
    if (!link.ok) return {"<no connection>"};
    SQLHSTMT s = link.new_stmt();
    if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
        return {"<query failed>"};
    return testenv::rows_of(s);
}

void external_load::run(const std::string& sql) {
    testenv::odbc_link link(*pg);
    if (link.ok) link.exec(link.new_stmt(), sql);
}

long external_load::count(const std::string& table) {
    const std::vector<std::string> r = query("SELECT COUNT(*) FROM " + table);
    return r.size() == 1 && r[0][0] != '<' ? std::stol(r[0]) : -1;
}

void external_load::expect_nothing_left() {
    EXPECT_EQ(emulate::netezza_external_tables(), 0) << "an external table is left";
    EXPECT_EQ(standin::pipes_open(), 0) << "a pipe is left";
    EXPECT_EQ(standin::files_open(), 0) << "a data file is left open";
    EXPECT_EQ(standin::filerefs_assigned(), 0) << "a file reference is left";
    auto* engine = static_cast<engine_ctx*>(session->vector()->slot(SLOT_ENG_PRIVATE));
    if (engine->worker) {
        EXPECT_EQ(engine->worker->held, 0) << "the request slot of the worker is still held";
    }
}

}  // namespace extload
