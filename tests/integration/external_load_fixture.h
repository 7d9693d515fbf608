// A library of the loaded engine connected to the emulated Netezza data
// source (PostgreSQL behind it), and output opens whose rows go through the
// external-table loader. A side connection to PostgreSQL looks at what the
// loads left.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "platform/emulate/netezza_emulation.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/test_dsn.h"

namespace extload {

// One value of a host row: a number (NaN for missing) or a text.
struct cell {
    double number = 0;
    std::string text;
    static cell num(double v) { return {v, {}}; }
    static cell str(std::string s) { return {0, std::move(s)}; }
};
using host_values = std::vector<cell>;

class external_load : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects the library to the emulated source (LIBNAME text in more).
    int32_t connect(const std::string& more = "", bool reader_never_opens = false,
                    const std::string& load_information = "", const std::string& refuse_load = "");

    // Writes the rows through an output open of a new table; the close's
    // status lands in *close_status; the first failing row's status is returned.
    // flag_byte bits are set on the open before its first row.
    int32_t load(const std::string& table, const std::string& dataset, const std::vector<host_column_spec>& columns,
                 const std::vector<host_values>& rows, int32_t* close_status, uint8_t flag_byte = 0);
    // The rows a query answers, each its first column as text ("NULL" for null).
    std::vector<std::string> query(const std::string& sql);
    void run(const std::string& sql);
    long count(const std::string& table);
    // Nothing of a load left: no external table, pipe, open file, reference or worker request.
    void expect_nothing_left();

    std::optional<testenv::dsn_info> pg;
    std::unique_ptr<readroad::library_session> session;
};

double missing();

}  // namespace extload
