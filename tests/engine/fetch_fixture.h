// An open table as the read path sees it after the describe: the read
// statement prepared, its col_list described, the column records and
// DRAVELLO's table columns laid out the way the type mapping lays them
// out, a host row of exactly that layout; then the read buffers, the
// cursor and the rows. Over vallomir on a real data source, or over any
// odbc_vector a test binds.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "tests/engine/settings_fixture.h"
#include "tests/support/test_dsn.h"

namespace fetch_test {

inline constexpr uint64_t MISSING_BITS = 0xFFFFD10000000000ull;

// One delivered value as a test reads it back from the host row.
struct cell {
    bool missing = false;   // numbers: the exact missing pattern
    double number = 0;
    std::string text;       // characters: the L bytes of the host value (kind 6: its length's worth)
    bool terminated = false;  // characters: a zero right after the L bytes
    int32_t varying_length = 0;
    // Numbers by their bits: the missing value is a NaN.
    bool operator==(const cell& o) const {
        return missing == o.missing && std::memcmp(&number, &o.number, sizeof number) == 0 && text == o.text &&
               terminated == o.terminated && varying_length == o.varying_length;
    }
};
void PrintTo(const cell& c, std::ostream* os);

struct read_options {
    int32_t readbuff = 0;      // 0 one row per fetch; n rows per block; -1 the guessed block
    bool varying = false;      // VARCHAR columns as varying values (kind 6)
    bool wide = true;          // the engine makes wide calls (UTF-8 session): UTF-16 binding
    std::vector<int32_t> subset;  // requested 0-based columns; empty: all
};
inline read_options reading(int32_t readbuff, bool varying = false, std::vector<int32_t> subset = {}) {
    read_options o;
    o.readbuff = readbuff;
    o.varying = varying;
    o.subset = std::move(subset);
    return o;
}

class fetch_host : public settings_test::settings_host {
protected:
    void SetUp() override;
    void TearDown() override;

    // The open's library and data-set options, the records linked.
    void open_library(const std::string& libname = "", const std::string& dataset = "");
    // Prepares the read statement through the bound vector (slot 9).
    void prepare(const std::string& sql);
    // Describes it (slots 10 and 11), or takes the given description.
    void describe();
    void describe_as(const std::vector<col_desc>& columns);
    // Lays the columns out as the type mapping does and sets up the read.
    void lay_out(const read_options& options);
    // dugbfie with the host row; its status.
    int32_t set_up_buffers();
    // The values of the host row's columns (requested ones, in requested order).
    std::vector<cell> cells() const;
    // Every row up to X_WEOF (dugeti first); a row's status other than 0
    // ends the read and is kept in last_status.
    std::vector<std::vector<cell>> read_rows(int32_t limit = 1000);
    // The host row bytes, copied after each delivered row by read_rows.
    std::vector<std::vector<unsigned char>> row_images;

    int32_t last_status = 0;
    std::vector<std::string> last_message;  // its substitution texts
    std::vector<col_desc> described;
    std::vector<column_record> records;
    std::vector<table_column> columns;
    std::vector<int32_t> requested;
    table_desc table{};
    col_list list{};
    std::vector<unsigned char> host_row;
    std::vector<unsigned char> varying_area;  // 8 bytes of head, then the area
    std::string sql_text;
    read_options options;
    host_transcoder* to_session = nullptr;
    host_transcoder* to_utf16 = nullptr;

private:
    int64_t misuse_before_ = 0;
};

// A fetch host over vallomir and a real data source.
class real_fetch_host : public fetch_host {
protected:
    void SetUp() override;
    void TearDown() override;
    void connect(const testenv::dsn_info& d);
    void disconnect();
    // Runs SQL on a plain connection of the driver manager.
    void run_sql(const testenv::dsn_info& d, const std::vector<std::string>& statements);

    void* vallomir = nullptr;
    diag_record setup_diag{};
    dbms_error_block setup_error{};
};

// Days and seconds of the host's calendar (from 1960-01-01).
double host_date(int year, int month, int day);
double host_datetime(int year, int month, int day, int hour, int minute, double second);

}  // namespace fetch_test
