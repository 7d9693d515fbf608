// An open on a scripted data source for the write operations: the
// settings' library and open, the connection's direct-execute statements,
// the open's SQL buffer, and an odbc_vector that records every statement
// and call and answers as the script says. Used for the data sources no
// driver here reaches (SQL Server, DB2, Oracle, Teradata) and for failures
// a real driver cannot be made to give.
#pragma once
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "engine/query/column_record.h"
#include "odbclayer/odbc_vector.h"
#include "tests/engine/settings_fixture.h"

namespace write_test {

// The answer to a statement whose text begins with `prefix`.
struct answer {
    std::string prefix;
    int32_t rc = 0;
    std::string sqlstate = "";
    int32_t native = 0;
    int16_t columns = 1;   // result columns of the statement (one executed directly without an answer has none)
    int32_t fetch_rc = 0;  // the fetch after it
};

struct script {
    std::vector<answer> answers;  // the first whose prefix matches; none: success
    uint32_t autocommit = 0;
    int32_t getattr_rc = 0;
    int32_t setattr_rc = 0;
    int32_t endtran_rc = 0;
    int64_t rowcount = -1;
    // The results after a statement's first, one per SQLMoreResults (then
    // SQL_NO_DATA): each answer's rc and diagnostic, its row count in
    // `native` when it succeeds.
    std::vector<answer> later;
    // "exec first|second <text>", "prepare <text>", "cols", "fetch",
    // "free <option>", "get 102", "set 102=<v>", "endtran <c>", "rowcount",
    // "more" (only while later results remain).
    std::vector<std::string> calls;
};
script& current();
// The scripted vector itself, for tests that answer more slots.
odbc_vector& scripted_vector();

class write_host : public settings_test::settings_host {
protected:
    void SetUp() override;
    void TearDown() override;

    // The library and the open on the scripted source of `dbms_type`.
    void open_on(uint32_t dbms_type, const std::string& libname = "DB=x", const std::string& dataset = "",
                 const std::string& table = "T1");
    // The executed statement texts, in order.
    std::vector<std::string> statements() const;
    // Sets a type-table entry.
    void type(int16_t sql_type, const char* name, int32_t size, int32_t scale = 0, int32_t params = 0,
              const char* create_params = "");
    void second_timestamp(const char* name, int32_t size, int32_t scale);

    // A host column of the table description.
    table_column& column(const char* name, uint8_t kind, int16_t width = 0, int16_t decimals = 0,
                         int32_t format_class = 0);
    void use_columns();

    std::string table_name_;
    std::vector<table_column> columns_;
    std::vector<std::string> names_;
    table_desc desc_{};
    int first_handle_ = 1, second_handle_ = 2, connection_ = 3;
};

}  // namespace write_test
