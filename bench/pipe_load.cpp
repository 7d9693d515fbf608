// Loads rows of 8 mixed columns into PostgreSQL through the external-table
// loader's pipe path (the emulated Netezza source), against PostgreSQL's own
// COPY FROM STDIN of the same rows in text form through libpq. Last line:
// ratio <loader time / COPY time>. --quick loads 20,000 rows.
#include <libpq-fe.h>
#include <odbcinst.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "platform/emulate/netezza_emulation.h"
#include "platform/host/standin.h"

namespace {

// The fill loop writes these by index: 0 to 3 as doubles, 4 as blank-padded text, 5 as a pointer
// plus length, and 6 and 7 as doubles carrying DATE and DATETIME formats.
const host_column_spec k_columns[] = {
    {"id", 2, HOST_KIND_NUMERIC, 12, 0, nullptr, 0, 0, 0},
    {"qty", 3, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
    {"price", 5, HOST_KIND_NUMERIC, 16, 4, nullptr, 0, 0, 0},
    {"ratio", 5, HOST_KIND_NUMERIC, 0, 0, nullptr, 0, 0, 0},
    {"code", 4, HOST_KIND_CHAR, 8, 0, nullptr, 0, 0, 0},
    {"label", 5, HOST_KIND_VARYING, 32, 0, nullptr, 0, 32, 0},
    {"day", 3, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0},
    {"stamp", 5, HOST_KIND_NUMERIC, 26, 6, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0},
};

// An unset variable gives an empty string, so a missing data source shows up as an empty dsn,
// which main rejects.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Reads the key from the data source's section of odbc.ini and gives an empty string when the key
// is absent; the 512-byte buffer caps the value at 511 characters.
std::string profile(const std::string& dsn, const char* key) {
    char value[512] = {0};
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return value;
}

// Uses the steady clock, so changes to the wall clock during a run cannot distort the timings.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const long rows = quick ? 20000 : 1000000;
    const std::string dsn = env("KESTRION_TEST_PG_DSN"), uid = env("KESTRION_TEST_PG_UID");
    std::string pwd;
    // Only the first line of the file is the password; if the file is missing, getline fails and
    // pwd stays empty.
    std::getline(std::ifstream(env("KESTRION_TEST_PG_PWD_FILE")), pwd);
    if (dsn.empty()) {
        std::fprintf(stderr, "pipe_load: no PostgreSQL data source (source the test environment)\n");
        return 2;
    }
    // Host, port and database come from the same odbc.ini entry the loader's data source uses, so
    // libpq reaches the same server.
    const std::string host = profile(dsn, "Servername"), port = profile(dsn, "Port"), db = profile(dsn, "Database");
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.c_str(), port.c_str(), db.c_str(), uid.c_str(), pwd.c_str(), nullptr};
    PGconn* pg = PQconnectdbParams(keys, values, 0);
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "pipe_load: %s", PQerrorMessage(pg));
        return 2;
    }
    // Drops leftovers from an earlier run, since the later CREATE TABLE ... LIKE would fail on an
    // existing kst_bench_copy.
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS kst_bench_pipe"));
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS kst_bench_copy"));

    if (!standin::host_start({})) return 2;
    engine_load_request request{};
    int32_t status = 0;
    void* module = nullptr;
    // The host must be running before the engine loads; module is kept for shutdown_engine at the
    // end.
    if (standin::load_engine("KESTRION", false, &request, &status, &module) != 0) return 2;
    const engine_interface_ops* ops = engine_ops_of(request.engine_interface);
    emulate::netezza_options o;
    // The emulated source is registered under the real DSN plus "_nz" and forwards to real_dsn;
    // naming it in libname sends the load down the pipe path.
    o.dsn = dsn + "_nz";
    o.real_dsn = dsn;
    if (emulate::netezza_install(standin::host(), o) != 0) return 2;
    const std::string libname = "DB=" + o.dsn + " UID=" + uid + " PWD=\"" + pwd + "\"";
    conn_block* library = nullptr;
    // connect_library runs only if the options parsed, and either failure ends the run.
    int32_t rc = ops->library_options(request.vector, libname.data(), static_cast<int32_t>(libname.size()), 0, &library);
    if (rc == 0) rc = ops->connect_library(request.vector, library);
    if (rc != 0) {
        std::fprintf(stderr, "pipe_load: connect failed: %s\n", standin::status_message(rc).c_str());
        return 2;
    }

    const std::string table = "kst_bench_pipe";
    const char* options = "BULKLOAD=YES";
    output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), options,
                           static_cast<int32_t>(std::strlen(options)), k_columns, 8, 1};
    stmt_ctx* out = nullptr;
    rc = ops->output_open(request.vector, library, &spec, &out);
    if (rc != 0) {
        std::fprintf(stderr, "pipe_load: open failed: %s\n", standin::status_message(rc).c_str());
        return 2;
    }
    // The longest label is "label number 118785" (15 * 7919), which is 19 characters and fits the
    // 32-byte varying column.
    char labels[16][32];
    for (int k = 0; k < 16; ++k) std::snprintf(labels[k], sizeof labels[k], "label number %d", k * 7919);
    // Maps a row number and column index to a value; for example, i = 100001 gives qty 1 and price
    // 1 / 16 = 0.0625. Column 7 falls to the default.
    auto value_of = [](long i, int column) -> double {
        switch (column) {
        case 0: return static_cast<double>(i);
        case 1: return static_cast<double>(i % 1000);
        case 2: return static_cast<double>(i % 100000) / 16.0;
        case 3: return static_cast<double>(i) / 7.0;
        case 6: return 20000.0 + static_cast<double>(i % 3000);
        default: return 1.7e9 + static_cast<double>(i) + 0.5;
        }
    };
    const auto loader_start = std::chrono::steady_clock::now();
    // One host row buffer serves every row, so each column is rewritten before each output_row
    // call.
    char* row = static_cast<char*>(out->host_row);
    for (long i = 0; i < rows && rc == 0; ++i) {
        for (int c = 0; c < 8; ++c) {
            const table_column& t = out->table->columns[c];
            if (c == 4) {
                std::memset(row + t.value_offset, ' ', static_cast<size_t>(t.value_length));
                std::memcpy(row + t.value_offset, "CODE", 4);
            } else if (c == 5) {
                const char* text = labels[i % 16];
                const int32_t length = static_cast<int32_t>(std::strlen(text));
                std::memcpy(row + t.value_offset, &text, sizeof text);
                std::memcpy(row + t.value_offset + 8, &length, sizeof length);
            } else {
                const double v = value_of(i, c);
                std::memcpy(row + t.value_offset, &v, 8);
            }
        }
        // A non-zero status ends the loop, but output_close still runs and its time counts toward
        // the loader.
        rc = ops->output_row(request.vector, out);
    }
    const int32_t closed = ops->output_close(request.vector, out);
    const double loader = seconds_since(loader_start);
    if (rc != 0 || closed != 0) {
        // The row status is reported if it failed; otherwise the close status is reported.
        std::fprintf(stderr, "pipe_load: load failed: %s\n", standin::status_message(rc ? rc : closed).c_str());
        return 1;
    }

    // The same rows in COPY's text form, straight through libpq.
    PQclear(PQexec(pg, "CREATE TABLE kst_bench_copy (LIKE kst_bench_pipe)"));
    const auto copy_start = std::chrono::steady_clock::now();
    PQclear(PQexec(pg, "COPY kst_bench_copy FROM STDIN"));
    std::string text;
    char line[256];
    for (long i = 0; i < rows; ++i) {
        // %.17g prints enough digits for each double to parse back exactly; the day runs 01 to 28
        // and the seconds 00 to 59 (i = 29 gives day 02, second 29).
        const int n = std::snprintf(line, sizeof line, "%ld\t%ld\t%.17g\t%.17g\tCODE\t%s\t2014-10-%02ld\t2013-11-14 22:13:%02ld.5\n",
                                    i, i % 1000, value_of(i, 2), value_of(i, 3), labels[i % 16], 1 + i % 28, i % 60);
        text.append(line, static_cast<size_t>(n));
        // Whole lines are batched and sent once the buffer passes 64 KiB, which keeps
        // PQputCopyData calls few.
        if (text.size() > 65536) {
            PQputCopyData(pg, text.data(), static_cast<int>(text.size()));
            text.clear();
        }
    }
    if (!text.empty()) PQputCopyData(pg, text.data(), static_cast<int>(text.size()));
    PQputCopyEnd(pg, nullptr);
    // The first result carries the COPY outcome; results are then drained until null so the
    // connection accepts the DROP commands later.
    PGresult* r = PQgetResult(pg);
    const bool copied = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while ((r = PQgetResult(pg))) PQclear(r);
    const double copy = seconds_since(copy_start);
    if (!copied) {
        std::fprintf(stderr, "pipe_load: COPY failed: %s", PQerrorMessage(pg));
        return 1;
    }

    // Teardown runs in reverse order of setup: the library, then the emulation, then the engine,
    // then the host.
    ops->disconnect_library(request.vector, library);
    ops->release_library(request.vector, library);
    emulate::netezza_remove();
    standin::shutdown_engine(request.vector, module);
    standin::host_stop();
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS kst_bench_pipe"));
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS kst_bench_copy"));
    PQfinish(pg);
    // The last line is the ratio; for example, a loader time of 3.0 s against a COPY time of 2.0 s
    // prints 1.500, so above 1 means the loader is slower.
    std::printf("rows %ld\nloader_seconds %.3f\ncopy_seconds %.3f\nratio %.3f\n", rows, loader, copy, loader / copy);
    return 0;
}
