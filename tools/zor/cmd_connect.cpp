// zor connect: connects a library through the engine, prints what the
// identification of its data source found, and disconnects.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "engine/core/connect_text.h"
#include "records/driver_records.h"
#include "engine/core/libinfo_display.h"
#include "host/dravello.h"
#include "host/func_map_record.h"
#include "host/host_objects.h"
#include "host/info_records.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tools/zor/command_line.h"
#include "tools/zor/libname_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

// Printed for --help, and passed to zor_refused when the command line is wrong.
const char k_connect_usage[] =
    "usage: zor [--trace] connect [--info] 'LIBNAME options'\n"
    "\n"
    "Connects a library with the options given (for example 'DB=kst_sqlite', or\n"
    "'NOPROMPT=\"DSN=kst_pg;UID=user;PWD=secret\"'), prints the data source's DBMS and\n"
    "driver and what they can do, and disconnects. Exit code 0 when the library\n"
    "connected and disconnected, 1 when either failed, 2 for a wrong command line.\n"
    "\n"
    "  --info   also print the library information record the engine gives the host\n"
    "           and the connection string it exports to other host components, its\n"
    "           password shown as XXXXXXX\n";

// The libref the command's library is known by.
constexpr char k_libref[8] = {'Z', 'O', 'R', ' ', ' ', ' ', ' ', ' '};

// Names the levels whose bits are set, in table order: a mask of 0xA (0x2 and 0x8) gives read
// committed, serializable. -1 means the driver did not say, and a mask with none of the five bits
// gives none.
std::string isolation_names(int32_t mask) {
    if (mask == -1) return "unknown";
    std::string out;
    const struct {
        int32_t bit;
        const char* name;
    } levels[] = {{0x1, "read uncommitted"}, {0x2, "read committed"}, {0x4, "repeatable read"}, {0x8, "serializable"},
                  {0x10, "versioning"}};
    for (const auto& l : levels) {
        if (!(mask & l.bit)) continue;
        if (!out.empty()) out += ", ";
        out += l.name;
    }
    return out.empty() ? "none" : out;
}

// Codes outside 0 to 4, negative ones included, show as unknown.
const char* transactions(int16_t capable) {
    switch (capable) {
        case 0: return "not supported";
        case 1: return "data manipulation only";
        case 2: return "data manipulation and definition";
        case 3: return "data manipulation; definition commits";
        case 4: return "data manipulation; definition ignored";
        default: return "unknown";
    }
}

// A version as the driver reports it (SQL_DBMS_VER, SQL_DRIVER_VER), which
// need not have the NN.NN form the engine reads as a number ("3.39.3");
// empty when the driver reports none.
std::string reported_version(const host_vector* hv, conn_block* library, int32_t what) {
    char text[256] = {};
    int16_t length = 0;
    char message[512] = {};
    int32_t message_length = 0;
    diag_record diag{};
    diag.msg_text = message;
    diag.msg_length = &message_length;
    const int32_t rc =
        odbc_call<ov_getinfo_fn>(hv, OV_SQLGETINFO, library, what, text, static_cast<int32_t>(sizeof text), &length, &diag);
    // 0 and 1 are ODBC's success and success-with-info; any other code leaves the version empty,
    // so only the name is printed.
    if (rc != 0 && rc != 1) return {};
    // The reported length is clamped to 0..255, one byte short of the buffer, so a negative length
    // or a truncated answer's full length never reads past text; trailing blanks and NULs are then
    // trimmed.
    std::string version(text, static_cast<size_t>(std::clamp<int16_t>(length, 0, sizeof text - 1)));
    while (!version.empty() && (version.back() == ' ' || version.back() == '\0')) version.pop_back();
    return version;
}

std::string with_version(const char* name, const std::string& version) {
    return version.empty() ? std::string(name) : std::string(name) + ", version " + version;
}

void print_info(const host_vector* hv, conn_block* library) {
    const auto* rec = static_cast<const dbconstr*>(library->pdbconstr);
    const dbms_info* info = rec ? rec->dbms_info : nullptr;
    // Without the connection record or its DBMS information, nothing at all is printed.
    if (!info) return;
    // The ODBC SQLGetInfo codes of the driver and DBMS version texts.
    constexpr int32_t SQL_DRIVER_VER = 7, SQL_DBMS_VER = 18;
    std::printf("DBMS:                 %s\n", with_version(info->dbms_name, reported_version(hv, library, SQL_DBMS_VER)).c_str());
    std::printf("driver:               %s\n",
                with_version(info->driver_name, reported_version(hv, library, SQL_DRIVER_VER)).c_str());
    std::printf("transactions:         %s\n", transactions(info->txn_capable));
    std::printf("isolation levels:     %s\n", isolation_names(info->txn_isolation_option).c_str());
    // A blank or empty quote character, ODBC's answer when identifiers cannot be quoted, prints as
    // (none).
    std::printf("identifier quote:     %s\n", info->identifier_quote_char[0] == ' ' || !info->identifier_quote_char[0]
                                                ? "(none)" : info->identifier_quote_char);
    std::printf("connection:           %s\n", library->unique_connection == 1 ? "unique" : "shared");
    const auto* map = static_cast<const func_map*>(library->func_map);
    const int32_t rows = map ? map->row_count : 0;
    std::printf("pass-down functions:  %d\n", rows);
    for (int32_t i = 0; i < rows; ++i) {
        const func_map_row& row = map->rows[i];
        // Both texts are printed by their lengths, so they need no terminating NUL; the host name
        // is padded to 20 columns.
        std::printf("  %-20.*s %.*s\n", row.host_name_len, row.host_name, row.dbms_text_len, row.dbms_text);
    }
}

// Every failure reports through zor_report, whose return value becomes the exit code.
int fail(const char* what, int32_t status) { return zor_report(what, status); }

// The record holds no secret (its owner is a schema or user name).
int print_library_info(dbms_vector* vector, conn_block* library) {
    // The record the engine allocates is handed back to its own free slot whenever one came back,
    // even when status reports a failure.
    const auto info = vector->op<dulibinfo_fn>(SLOT_DULIBINFO);
    const auto release = vector->op<dufreeinfo_fn>(SLOT_DUFREEINFO);
    library_request request{library, {}};
    // The libref is copied as its eight blank-padded bytes, with no terminator.
    std::memcpy(request.libref, k_libref, sizeof request.libref);
    libinfo* record = nullptr;
    const int32_t status = info(vector, &request, &record);
    if (record) {
        std::printf("\n%s", libinfo_display(record).c_str());
        release(vector, record);
    }
    return status == 0 ? EXIT_OK : fail("library information", status);
}

// The connection string other host components open the library with; it
// holds the password, so only its masked copy is printed.
int print_exported_string(dbms_vector* vector, conn_block* library) {
    using dugetinfo_fn = int32_t (*)(dbms_vector*, library_request*, int32_t, info_answer*);
    constexpr int SLOT_DUGETINFO = 21;
    constexpr int32_t INFO_CONNECTION_STRING = 1;
    library_request request{library, {}};
    std::memcpy(request.libref, k_libref, sizeof request.libref);
    info_answer answer{};
    const int32_t status = vector->op<dugetinfo_fn>(SLOT_DUGETINFO)(vector, &request, INFO_CONNECTION_STRING, &answer);
    if (status != 0) return fail("connection string", status);
    std::string text;
    // The export is UTF-16; zor prints UTF-8.
    for (int32_t i = 0; i < answer.full_length; ++i) {
        uint32_t u = answer.full_text[i];
        // A high surrogate joins the next unit into one code point: D83D then DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in last place is encoded alone.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < answer.full_length) {
            u = 0x10000 + ((u - 0xD800) << 10) + (answer.full_text[++i] - 0xDC00);
        }
        // Each code point becomes one to four UTF-8 bytes by its range: below 0x80, below 0x800,
        // below 0x10000, or above.
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else if (u < 0x800) {
            text += static_cast<char>(0xC0 | (u >> 6));
            text += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            text += static_cast<char>(0xE0 | (u >> 12));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (u >> 18));
            text += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    std::vector<char> masked(text.size() + 64 * 8 + 1);
    conn_mask(text.data(), static_cast<int32_t>(text.size()), masked.data(), static_cast<int32_t>(masked.size()));
    // The plain copy and the engine's export block both hold the password, so both are zeroed
    // before the block goes back to the library's pool.
    std::fill(text.begin(), text.end(), '\0');
    std::memset(answer.block, 0, EXPORT_BLOCK_BYTES);
    pool_free(library->pool, answer.block, EXPORT_BLOCK_BYTES);
    std::printf("\nexported connection string: %s\n", masked.data());
    return EXIT_OK;
}

}  // namespace

int zor_connect(const std::vector<std::string>& args) {
    if (zor_asks_help(args)) {
        std::fputs(k_connect_usage, stdout);
        return EXIT_OK;
    }
    // --info counts only as the first of exactly two arguments, and the last argument must not
    // start with --, so a lone --info is refused instead of being read as options.
    const bool with_info = args.size() == 2 && args[0] == "--info";
    if (args.size() != 1 + (with_info ? 1u : 0u) || args.back().rfind("--", 0) == 0)
        return zor_refused(k_connect_usage, {"connect", {"--info"}, {}, 1, 1, "[--info] 'LIBNAME options'"}, args);
    const host_vector* hv = zor_host_start();
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int32_t status = standin::load_engine("KESTRION", false, &request, &status_word, &module);
    // After zor_host_start, every return path stops the host; a failed load also shuts down any
    // module it returned.
    if (status != 0) {
        const int code = fail("the engine cannot be registered", status);
        zor_explain_module_failure();
        if (module) standin::shutdown_engine(nullptr, module);
        standin::host_stop();
        return code;
    }
    dbms_vector* vector = request.vector;
    const engine_interface_ops* ops = engine_ops_of(request.engine_interface);
    int exit_code = EXIT_OK;
    conn_block* library = nullptr;
    const std::string& text = args.back();
    status = zor_library_options(ops, vector, text, &library);
    if (status != 0) {
        // -1 yields EXIT_FAILED without a report here; any other status is reported through fail.
        exit_code = status == -1 ? EXIT_FAILED : fail("LIBNAME options", status);
    } else {
        status = ops->connect_library(vector, library);
        if (status != 0) {
            exit_code = fail("connect", status);
            zor_explain_connect_failure(library);
        } else {
            print_info(hv, library);
            // The exported string is printed only when the library information succeeded, so
            // exit_code keeps the first failure.
            if (with_info) exit_code = print_library_info(vector, library);
            if (with_info && exit_code == EXIT_OK) exit_code = print_exported_string(vector, library);
            status = ops->disconnect_library(vector, library);
            // A failed disconnect replaces any earlier exit code, even one from --info.
            if (status != 0) exit_code = fail("disconnect", status);
        }
        // Once the options produced a library, it is released whether or not it connected.
        ops->release_library(vector, library);
    }
    standin::shutdown_engine(vector, module);
    standin::host_stop();
    return exit_code;
}
