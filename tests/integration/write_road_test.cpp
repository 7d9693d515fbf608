// The stand-in DRAVELLO's write road on the real drivers: an output open of
// a new table probes, hands over the host's columns and creates it; a
// replace drops the old table first; pass-through statements, existence,
// drops and renames go through their driver operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/status_codes.h"
#include "tests/integration/write_real_fixture.h"
#include "tests/support/engine_session.h"

namespace {

using testenv::source;

// Calls the fixture's operation table directly, as DRAVELLO's write road would.
class OutputCreateRoad : public write_real::write_real_host {
protected:
    const engine_interface_ops* road() const { return ops_; }
    // The text is passed with an explicit length, so it does not need a terminator.
    int32_t sql(conn_block* lib, const std::string& text) {
        return road()->pass_through(vector(), lib, text.data(), static_cast<int32_t>(text.size()));
    }
};

TEST_F(OutputCreateRoad, NewTableReplaceAndTheTableRequests) {
    // pg_ansi and MariaDB both use the name "kst_road_pa", and SQLite uses "kst_road_sl".
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string t = d.kind == source::sqlite ? "kst_road_sl" : "kst_road_pa";
        const std::string moved = t + "_m";
        testenv::odbc_link other(d);
        ASSERT_TRUE(other.ok);
        for (const std::string& name : {t, moved}) other.exec(other.new_stmt(), "DROP TABLE " + name);
        conn_block* lib = connect(d);
        ASSERT_NE(lib, nullptr);
        // If pass-through answers X_ENOSUP, the fixture installs the table open; the next call
        // must then succeed.
        if (sql(lib, "SELECT 1") == X_ENOSUP) write_real::install_table_open_if_missing(vector());
        ASSERT_EQ(sql(lib, "SELECT 1"), 0);

        // Three host columns; the date one also carries the format name "DATE" and
        // FORMAT_CLASS_DATE.
        const host_column_spec columns[] = {
            {"id", 2, HOST_KIND_NUMERIC, 6, 0, nullptr, 0, 0, 0},
            {"name", 4, HOST_KIND_CHAR, 12, 0, nullptr, 0, 0, 0},
            {"born", 4, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0},
        };
        // The table name is passed as pointer and length; replace is off until it is set further
        // down.
        output_table_spec spec{t.c_str(), static_cast<int32_t>(t.size()), nullptr, 0, columns, 3, 0};
        stmt_ctx* out = nullptr;
        // Opening a table that does not exist creates it, and closing it at once leaves it with 0
        // rows.
        ASSERT_EQ(road()->output_open(vector(), lib, &spec, &out), 0);
        EXPECT_EQ(road()->output_close(vector(), out), 0);
        EXPECT_EQ(write_real::row_count(other, t), 0);
        EXPECT_EQ(road()->table_exists(vector(), lib, t.data(), static_cast<int32_t>(t.size())), 0);

        // A table that is there is refused, unless it is replaced.
        EXPECT_EQ(sql(lib, "INSERT INTO " + t + " (id) VALUES (1)"), 0);
        // Without replace, an existing table refuses the open with HOST_EREFUSED and keeps its
        // row.
        EXPECT_EQ(road()->output_open(vector(), lib, &spec, &out), HOST_EREFUSED);
        EXPECT_EQ(write_real::row_count(other, t), 1);
        spec.replace = 1;
        // With replace set, the old table is dropped and made again, so the count falls from 1 to
        // 0.
        ASSERT_EQ(road()->output_open(vector(), lib, &spec, &out), 0);
        EXPECT_EQ(road()->output_close(vector(), out), 0);
        EXPECT_EQ(write_real::row_count(other, t), 0) << "the old rows went with the old table";

        EXPECT_EQ(road()->rename_table(vector(), lib, t.data(), static_cast<int32_t>(t.size()), moved.data(),
                                       static_cast<int32_t>(moved.size())),
                  0);
        // After the rename, the old name gets -12345, the same absent status as the existence
        // operation gives.
        EXPECT_EQ(road()->table_exists(vector(), lib, t.data(), static_cast<int32_t>(t.size())), -12345);
        EXPECT_EQ(road()->drop_table(vector(), lib, moved.data(), static_cast<int32_t>(moved.size())), 0);
        // After the drop, the second connection finds no table under the new name (-1).
        EXPECT_EQ(write_real::row_count(other, moved), -1);
        disconnect(lib);
    });
}

}  // namespace
