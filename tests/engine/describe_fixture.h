// An open whose read statement carries a described column list, as the
// table describe takes it: options parsed the way the host gives them, the
// read statement's col_list filled by the test (or by the result-set
// describe on a real driver), DRAVELLO's table description with room for
// the columns, and recorders in DRAVELLO's format and cursor slots.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "tests/engine/settings_fixture.h"

namespace describe_test {

// One described column as a driver would report it.
col_desc column(const std::string& name, int16_t sql_type, uint64_t size, int64_t octets, int16_t digits = 0,
                int16_t nullable = 1, int64_t money = 0);

// The calls DRAVELLO's recorders saw: "format NAME w.d", "cursors closed".
std::vector<std::string>& dravello_calls();

class describe_host : public settings_test::settings_host {
protected:
    static constexpr int MAX_COLUMNS = 32;
    void SetUp() override;

    // Options, then the described columns on the read statement with the
    // table description's counts set as the result-set describe sets them.
    void open_with(const std::string& libname, const std::string& dataset, const std::vector<col_desc>& columns,
                   const std::string& sql = "SELECT * FROM t");
    // dualloccols, dudesc, dumaptypes: the first failing status, or 0.
    int32_t describe_table();

    table_column& col(int i) { return columns_[static_cast<size_t>(i)]; }
    column_record& rec(int i) { return *static_cast<column_record*>(columns_[static_cast<size_t>(i)].column_record); }
    std::string format_of(int i);  // "NAME" without blanks

    table_desc table{};
    std::vector<table_column> columns_ = std::vector<table_column>(MAX_COLUMNS);
    col_list list{};
    std::vector<col_desc> entries;
    std::string sql_text;
};

}  // namespace describe_test
