// Loads through the external-table loader into PostgreSQL behind the
// emulated Netezza source: in pipe mode (the INSERT runs on the statement
// worker while the rows are written) and in data-file mode, with the rows
// checked in PostgreSQL, and every failure path leaving nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bulk/external_load.h"
#include "host/host_files.h"
#include "platform/host/standin.h"
#include "tests/integration/external_load_fixture.h"
#include "tests/platform/host_test_support.h"

namespace {

using namespace std::chrono_literals;
using extload::cell;
using extload::host_values;

const std::vector<host_column_spec> k_columns = {
    {"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
    {"amount", 6, HOST_KIND_NUMERIC, 20, 4, nullptr, 0, 0, 0},
    {"name", 4, HOST_KIND_CHAR, 12, 0, nullptr, 0, 0, 0},
    {"note", 4, HOST_KIND_VARYING, 40, 0, nullptr, 0, 40, 0},
    {"born", 4, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0},
    {"at", 2, HOST_KIND_NUMERIC, 8, 0, "TIME", FORMAT_CLASS_TIME, 0, 0},
    {"stamp", 5, HOST_KIND_NUMERIC, 26, 6, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0},
};

// 2024-02-29 as days since 1960-01-01, and 13:45:07.
constexpr double k_day = 23435;
constexpr double k_time = 13 * 3600 + 45 * 60 + 7;

std::vector<host_values> sample_rows() {
    const double m = extload::missing();
    return {
        {cell::num(1), cell::num(2.5), cell::str("ab"), cell::str("plain"), cell::num(k_day), cell::num(k_time),
         cell::num(k_day * 86400 + k_time + 0.25)},
        {cell::num(2), cell::num(3), cell::str("x|y"), cell::str("line\nfeed\rreturn"), cell::num(0), cell::num(0),
         cell::num(0)},
        {cell::num(3), cell::num(m), cell::str(""), cell::str(""), cell::num(m), cell::num(m), cell::num(m)},
        {cell::num(4), cell::num(-0.1), cell::str("back\\slash"), cell::str("it's \\N|\\|"), cell::num(k_day),
         cell::num(k_time), cell::num(k_day * 86400 + k_time + 0.123456)},
        {cell::num(5), cell::num(3000000000.0), cell::str("Z\xC3\xBCrich"), cell::str("\t tab"), cell::num(-1),
         cell::num(59), cell::num(-0.5)},
    };
}

// What PostgreSQL holds, one text per row in id order.
const std::vector<std::string> k_expected = {
    "1|2.5|ab|plain|2024-02-29|13:45:07|2024-02-29 13:45:07.25",
    "2|3|x|y|line\nfeed\rreturn|1960-01-01|00:00:00|1960-01-01 00:00:00",
    "3|NULL|NULL|NULL|NULL|NULL|NULL",
    "4|-0.1|back\\slash|it's \\N|\\||2024-02-29|13:45:07|2024-02-29 13:45:07.123456",
    "5|3000000000|Z\xC3\xBCrich|\t tab|1959-12-31|00:00:59|1959-12-31 23:59:59.5",
};

std::string table_rows_sql(const std::string& table) {
    return "SELECT id::text || '|' || coalesce(trim_scale(amount::numeric)::text, 'NULL') || '|' || "
           "coalesce(rtrim(name), 'NULL') || '|' || coalesce(note, 'NULL') || '|' || coalesce(born::text, 'NULL') || "
           "'|' || coalesce(at::text, 'NULL') || '|' || coalesce(stamp::timestamp::text, 'NULL') FROM " +
           table + " ORDER BY id";
}

// DRAVELLO's work folder, where a data file goes when no path is given.
std::string work_folder(dbms_vector* vector) {
    using work_dir_fn = int32_t (*)(dbms_vector*, char*, int32_t, int32_t*);
    char buffer[260] = {};
    int32_t length = 0;
    if (vector->op<work_dir_fn>(SLOT_ENG_WORK_DIR)(vector, buffer, sizeof buffer, &length) != 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

// The data files of one table's loads in the work folder (the paths), and
// none in the current directory (tests running side by side share them).
std::vector<std::string> data_files(dbms_vector* vector, const std::string& table) {
    std::vector<std::string> out;
    const std::string prefix = "BL_" + table + "_";
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_NE(e.path().filename().string().rfind(prefix, 0), 0u) << "a data file in the current directory";
    for (const auto& e : std::filesystem::directory_iterator(work_folder(vector)))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

std::filesystem::perms permissions_of(const std::string& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExternalLoad : public extload::external_load {};

TEST_F(ExternalLoad, PipeAndDataFileLoadEveryKindOfValueIntoPostgres) {
    watchdog guard{120s};
    for (const char* mode : {"BL_USE_PIPE=YES", "BL_USE_PIPE=NO", ""}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(connect(), 0);
        const std::string table = "kst_nz_values";
        run("DROP TABLE " + table);
        int32_t closed = -1;
        const int64_t loads = emulate::netezza_loads();
        EXPECT_EQ(load(table, std::string("BULKLOAD=YES ") + mode, k_columns, sample_rows(), &closed), 0)
            << standin::status_message(EXT_PIPE_FAILED);
        EXPECT_EQ(closed, 0) << standin::status_message(EXT_LOAD_FAILED);
        EXPECT_EQ(emulate::netezza_loads(), loads + 1) << "the rows did not go through the external table";
        EXPECT_EQ(query(table_rows_sql(table)), k_expected);
        expect_nothing_left();
        EXPECT_TRUE(data_files(session->vector(), table).empty()) << data_files(session->vector(), table)[0];
        run("DROP TABLE " + table);
        session->disconnect();
    }
}

// While a pipe load holds the worker, other statements of the engine run
// on the calling thread and do not disturb the load.
TEST_F(ExternalLoad, StatementsBesideARunningPipeLoadRunOnTheCallingThread) {
    watchdog guard{120s};
    ASSERT_EQ(connect(), 0);
    const std::string table = "kst_nz_beside";
    run("DROP TABLE " + table);
    run("DROP TABLE kst_nz_side");
    const std::vector<host_column_spec> columns = {{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0}};
    output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), "BULKLOAD=YES", 12, columns.data(), 1, 1};
    stmt_ctx* out = nullptr;
    ASSERT_EQ(session->ops()->output_open(session->vector(), session->library(), &spec, &out), 0);
    for (int i = 0; i < 1000; ++i) {
        const double id = i;
        std::memcpy(static_cast<char*>(out->host_row) + out->table->columns[0].value_offset, &id, 8);
        ASSERT_EQ(session->ops()->output_row(session->vector(), out), 0) << i;
        if (i == 10) {
            const std::string side = "CREATE TABLE kst_nz_side (a integer)";
            EXPECT_EQ(session->ops()->pass_through(session->vector(), session->library(), side.data(),
                                                   static_cast<int32_t>(side.size())),
                      0);
        }
    }
    EXPECT_EQ(session->ops()->output_close(session->vector(), out), 0);
    EXPECT_EQ(count(table), 1000);
    EXPECT_EQ(count("kst_nz_side"), 0);
    expect_nothing_left();
    run("DROP TABLE " + table);
    run("DROP TABLE kst_nz_side");
}

TEST_F(ExternalLoad, KeptDataFileHoldsTheEscapedLinesWithTheGivenDelimiter) {
    watchdog guard{120s};
    ASSERT_EQ(connect(), 0);
    const std::string table = "kst_nz_kept";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    const std::string options = "BULKLOAD=YES BL_USE_PIPE=NO BL_DELETE_DATAFILE=NO BL_DELIMITER=','";
    const std::vector<host_column_spec> columns = {k_columns[0], k_columns[1], k_columns[2], k_columns[3]};
    const std::vector<host_values> rows = {
        {cell::num(1), cell::num(2.5), cell::str("ab  "), cell::str("")},
        {cell::num(2), cell::num(extload::missing()), cell::str("a,b"), cell::str("x\\y\nz")},
    };
    EXPECT_EQ(load(table, options, columns, rows, &closed), 0);
    EXPECT_EQ(closed, 0);
    const std::vector<std::string> files = data_files(session->vector(), table);
    ASSERT_EQ(files.size(), 1u);
    // Only the user may read the rows, or even enter the folder.
    EXPECT_EQ(permissions_of(files[0]), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(permissions_of(work_folder(session->vector())), std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file(files[0]), "1,2.5,ab,,\n2,,a\\,b,x\\\\y\\\nz,\n");
    EXPECT_EQ(query("SELECT coalesce(name, 'NULL') || '/' || coalesce(note, 'NULL') FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"ab/NULL", "a,b/x\\y\nz"}));
    expect_nothing_left();
    std::remove(files[0].c_str());
    run("DROP TABLE " + table);
}

// Apostrophes in the data file's path and as the delimiter reach the
// external table's literals doubled, and the delimiter inside a value is
// escaped in the kept file.
TEST_F(ExternalLoad, ApostrophesInThePathAndTheDelimiterAreDoubledInTheLiterals) {
    watchdog guard{120s};
    ASSERT_EQ(connect(), 0);
    const std::string table = "kst_nz_quote";
    run("DROP TABLE " + table);
    const std::string file = "kst_nz_it's.dat";
    std::remove(file.c_str());
    int32_t closed = -1;
    const std::string options =
        "BULKLOAD=YES BL_USE_PIPE=NO BL_DATAFILE='kst_nz_it''s.dat' BL_DELETE_DATAFILE=NO BL_DELIMITER=''''";
    const std::vector<host_column_spec> columns = {k_columns[0], k_columns[3]};
    EXPECT_EQ(load(table, options, columns, {{cell::num(1), cell::str("it's")}, {cell::num(2), cell::str("a|b")}},
                   &closed),
              0)
        << standin::status_message(EXT_CREATE_FAILED);
    EXPECT_EQ(closed, 0) << standin::status_message(EXT_LOAD_FAILED);
    EXPECT_EQ(read_file(file), "1'it\\'s'\n2'a|b'\n");
    EXPECT_EQ(query("SELECT note FROM " + table + " ORDER BY id"), (std::vector<std::string>{"it's", "a|b"}));
    expect_nothing_left();
    std::remove(file.c_str());
    run("DROP TABLE " + table);
}

// An INSERT that answers with information is a load with a warning: the
// rows are kept and the server's text is the close's message, in both modes.
TEST_F(ExternalLoad, InsertAnsweringWithInformationIsAWarningWithItsText) {
    watchdog guard{120s};
    for (const char* mode : {"BULKLOAD=YES", "BULKLOAD=YES BL_USE_PIPE=NO"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(connect("", false, "2 rows were skipped"), 0);
        const std::string table = "kst_nz_informed";
        run("DROP TABLE " + table);
        int32_t closed = -1;
        EXPECT_EQ(load(table, mode, {k_columns[0]}, {{cell::num(1)}, {cell::num(2)}}, &closed), 0);
        EXPECT_EQ(closed, EXT_LOAD_WARNING);
        const std::string message = standin::status_message(EXT_LOAD_WARNING);
        EXPECT_NE(message.find("2 rows were skipped"), std::string::npos) << message << "/" << (standin::message_params().empty() ? "" : standin::message_params()[0]);
        EXPECT_EQ(count(table), 2);
        expect_nothing_left();
        EXPECT_TRUE(data_files(session->vector(), table).empty());
        run("DROP TABLE " + table);
        session->disconnect();
    }
}

struct end_fault_case {
    const char* mode;
    const char* fault;
    int32_t fault_status;  // what the platform answers: a Windows error number or a file status
    int32_t close_status;  // what the close reports
};

// A write or a close of the data object that fails at the end of a load
// comes back as an error (a platform's error number never as a positive
// status), and the end still leaves nothing behind.
TEST_F(ExternalLoad, FailuresAtTheEndOfALoadAreErrorsAndLeaveNothingBehind) {
    watchdog guard{120s};
    const end_fault_case cases[] = {
        {"BULKLOAD=YES", "pipe_write", PIPE_ERR_NO_DATA, EXT_PIPE_FAILED},
        {"BULKLOAD=YES", "pipe_close", 6, EXT_PIPE_FAILED},
        {"BULKLOAD=YES BL_USE_PIPE=NO", "file_write", FILE_EWRITE, FILE_EWRITE},
        {"BULKLOAD=YES BL_USE_PIPE=NO", "file_close", FILE_ECLOSE, FILE_ECLOSE},
    };
    for (const end_fault_case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.fault);
        ASSERT_EQ(connect(), 0);
        const std::string table = "kst_nz_endfault";
        run("DROP TABLE " + table);
        standin::fault_set(c.fault, c.fault_status);
        int32_t closed = 0;
        EXPECT_EQ(load(table, c.mode, {k_columns[0]}, {{cell::num(1)}, {cell::num(2)}}, &closed), 0);
        standin::faults_clear();
        EXPECT_EQ(closed, c.close_status) << standin::status_message(closed);
        // A broken pipe in this system's words, not a bare number.
        if (c.fault_status == PIPE_ERR_NO_DATA) {
            EXPECT_EQ(standin::status_message(closed),
                      "ERROR: The named pipe of the load failed: WriteFile failed: the pipe is broken: the load reading "
                      "it has ended (error 232)");
        }
        expect_nothing_left();
        EXPECT_TRUE(data_files(session->vector(), table).empty());
        run("DROP TABLE " + table);
        session->disconnect();
    }
}

// Two data-file loads open at once on one library: each has its own file
// reference and data file, so neither's rows reach the other's table.
TEST_F(ExternalLoad, TwoDataFileLoadsAtOnceKeepTheirOwnFiles) {
    watchdog guard{120s};
    ASSERT_EQ(connect(), 0);
    const std::string tables[2] = {"kst_nz_first", "kst_nz_second"};
    const std::vector<host_column_spec> columns = {k_columns[0]};
    const char* mode = "BULKLOAD=YES BL_USE_PIPE=NO";
    stmt_ctx* out[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        run("DROP TABLE " + tables[k]);
        output_table_spec spec{tables[k].c_str(), static_cast<int32_t>(tables[k].size()), mode,
                               static_cast<int32_t>(std::strlen(mode)), columns.data(), 1, 1};
        ASSERT_EQ(session->ops()->output_open(session->vector(), session->library(), &spec, &out[k]), 0);
    }
    // Enough rows that both files are written to while both loads run.
    for (int i = 0; i < 40000; ++i) {
        const int k = i % 2;
        const double id = i;
        std::memcpy(static_cast<char*>(out[k]->host_row) + out[k]->table->columns[0].value_offset, &id, 8);
        ASSERT_EQ(session->ops()->output_row(session->vector(), out[k]), 0) << i;
    }
    for (int k = 0; k < 2; ++k) EXPECT_EQ(session->ops()->output_close(session->vector(), out[k]), 0);
    EXPECT_EQ(query("SELECT count(*)::text || ' ' || sum(id % 2)::text FROM " + tables[0]),
              (std::vector<std::string>{"20000 0"}));
    EXPECT_EQ(query("SELECT count(*)::text || ' ' || sum(id % 2)::text FROM " + tables[1]),
              (std::vector<std::string>{"20000 20000"}));
    expect_nothing_left();
    for (const std::string& t : tables) {
        EXPECT_TRUE(data_files(session->vector(), t).empty());
        run("DROP TABLE " + t);
    }
}

struct refused_case {
    const char* options;
    int32_t status;
};

// Refusals of the start: each on the first row, the table left empty and
// nothing of the load behind.
TEST_F(ExternalLoad, StartRefusalsLeaveNothingBehind) {
    watchdog guard{120s};
    const refused_case cases[] = {
        {"BULKLOAD=YES BL_DATAFILE='x.dat'", EXT_PIPE_WITH_FILE},
        {"BULKLOAD=YES BL_USE_PIPE=YES BL_DELETE_DATAFILE=NO", EXT_PIPE_WITH_FILE},
        {"BULKLOAD=YES BL_MODIFIED_BY='NULLVALUE ('", EXT_CREATE_FAILED},
        {"BULKLOAD=YES BL_USE_PIPE=NO BL_MODIFIED_BY='MAXERRORS'", EXT_CREATE_FAILED},
    };
    ASSERT_EQ(connect(), 0);
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string table = "kst_nz_refused";
        run("DROP TABLE " + table);
        int32_t closed = -1;
        EXPECT_EQ(load(table, c.options, {k_columns[0]}, {{cell::num(1)}, {cell::num(2)}}, &closed), c.status)
            << standin::status_message(c.status);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(count(table), 0);
        expect_nothing_left();
        EXPECT_TRUE(data_files(session->vector(), table).empty());
        run("DROP TABLE " + table);
    }
}

// The reader never opens the pipe: ten waits of 1 to 10 seconds (virtual
// here), then the start fails with the pipe error, after the external table
// was made and the INSERT handed to the worker.
TEST_F(ExternalLoad, ReaderThatNeverConnectsFailsAfterItsWaitsAndLeavesNothing) {
    watchdog guard{120s};
    ASSERT_EQ(connect("", true), 0);
    standin::sleep_virtual(true);
    const std::string table = "kst_nz_noreader";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    EXPECT_EQ(load(table, "BULKLOAD=YES", {k_columns[0]}, {{cell::num(1)}}, &closed), EXT_PIPE_FAILED);
    EXPECT_EQ(standin::slept_milliseconds(), 55000);
    const std::vector<std::string> texts = standin::message_params();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "ConnectNamedPipe failed: the load that reads the pipe never opened it (error 536)");
    EXPECT_EQ(closed, 0);
    expect_nothing_left();
    EXPECT_EQ(count(table), 0);
    run("DROP TABLE " + table);
}

// The data source refuses the loading statement before it opens the pipe:
// the start fails at once with the data source's words, not after the
// waits for a reader that can no longer come.
TEST_F(ExternalLoad, AnInsertRefusedBeforeItOpensThePipeFailsTheStartWithItsOwnWords) {
    watchdog guard{120s};
    ASSERT_EQ(connect("", false, "", "permission denied for the external table"), 0);
    const std::string table = "kst_nz_refused";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // Real waits: the worker runs the refused statement meanwhile.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(load(table, "BULKLOAD=YES", {k_columns[0]}, {{cell::num(1)}}, &closed), EXT_LOAD_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the 55 s of ten waits
    const std::string message = standin::status_message(EXT_LOAD_FAILED);
    EXPECT_NE(message.find("permission denied for the external table"), std::string::npos) << message;
    expect_nothing_left();
    run("DROP TABLE " + table);
}

// The pipe cannot be made once the external table exists.
TEST_F(ExternalLoad, PipeFailureAfterTheExternalTableDropsIt) {
    watchdog guard{120s};
    ASSERT_EQ(connect(), 0);
    const std::string table = "kst_nz_nopipe";
    run("DROP TABLE " + table);
    standin::fault_set("pipe_create", 5);
    int32_t closed = -1;
    EXPECT_EQ(load(table, "BULKLOAD=YES", {k_columns[0]}, {{cell::num(1)}}, &closed), EXT_PIPE_FAILED);
    standin::faults_clear();
    EXPECT_EQ(standin::message_params().at(0), "CreateNamedPipe failed: access to the pipe is denied (error 5)");
    expect_nothing_left();
    run("DROP TABLE " + table);
}

// The INSERT fails in PostgreSQL (a duplicate key): the close reports it,
// no row is in the table, and in file mode the data file is gone too.
TEST_F(ExternalLoad, FailingInsertIsReportedAtTheCloseWithNothingLeft) {
    watchdog guard{120s};
    for (const char* mode : {"BULKLOAD=YES", "BULKLOAD=YES BL_USE_PIPE=NO"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(connect(), 0);
        const std::string table = "kst_nz_dup";
        run("DROP TABLE " + table);
        const std::vector<host_column_spec> columns = {k_columns[0]};
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), mode,
                               static_cast<int32_t>(std::strlen(mode)), columns.data(), 1, 1};
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session->ops()->output_open(session->vector(), session->library(), &spec, &out), 0);
        // From the side: the load's own connection must not wait for this one's lock.
        run("CREATE UNIQUE INDEX " + table + "_k ON " + table + " (id)");
        for (double id : {1.0, 2.0, 1.0}) {
            std::memcpy(static_cast<char*>(out->host_row) + out->table->columns[0].value_offset, &id, 8);
            EXPECT_EQ(session->ops()->output_row(session->vector(), out), 0);
        }
        const int32_t closed = session->ops()->output_close(session->vector(), out);
        EXPECT_EQ(closed, EXT_LOAD_FAILED);
        const std::string message = standin::status_message(EXT_LOAD_FAILED);
        EXPECT_NE(message.find("duplicate"), std::string::npos) << message;
        EXPECT_EQ(count(table), 0);
        expect_nothing_left();
        EXPECT_TRUE(data_files(session->vector(), table).empty());
        run("DROP TABLE " + table);
        session->disconnect();
    }
}

}  // namespace
