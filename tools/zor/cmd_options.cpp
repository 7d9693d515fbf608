// zor options: parses LIBNAME (and data-set) options through the engine
// driver's real path and prints the options that hold a value.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/option_records.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tools/zor/libname_text.h"
#include "tools/zor/command_line.h"
#include "tools/zor/option_texts.h"
#include "tools/zor/table_print.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

// Shown in the "what it does" column when option_text has no description for an option's first
// name.
constexpr char k_no_text[] = "(no text)";

const char k_options_usage[] =
    "usage: zor options 'LIBNAME options' ['data-set options']\n"
    "       zor options --list\n"
    "\n"
    "Parses the options through the engine driver, as a library and one of its tables\n"
    "would be given them, and prints every option with its value (secret values masked)\n"
    "and whether it was given or defaulted. Quote values that hold blanks: PWD=\"my secret\".\n"
    "--list prints every LIBNAME and data-set option the driver and the engine take, with\n"
    "its other names, its default (- for none; a data-set option marked LIBNAME's takes\n"
    "the library's value) and what it does.\n"
    "Exit code 0, 1 when an option is refused, 2 for a wrong command line.\n";

// Renders an entry's value for printing. It is empty without a value record, and the mask for a
// secret option. A number or integer option prints the record's length field as a decimal, because
// that field carries the number. Any other option prints its text in double quotes. For example,
// an integer set to 50 prints 50, and the text abc prints "abc".
std::string value_text(const optentry& e) {
    if (!e.value) return "";
    if (e.flags & OPTF_SECRET) return SECRET_MASK;
    if (e.value_type == OPTT_NUMBER || e.value_type == OPTT_INTEGER) return std::to_string(e.value->value.length);
    if (!e.value->value.text) return "";
    return "\"" + std::string(e.value->value.text, static_cast<size_t>(e.value->value.length)) + "\"";
}

// An integer default without the present mark cannot be told from an empty
// default record when it is 0, so only a nonzero one is shown.
bool holds_value(const optentry& e) {
    if (!e.value) return false;
    if (e.value_type == OPTT_NUMBER || e.value_type == OPTT_INTEGER)
        return e.present || (e.default_mark && e.value->value.length != 0);
    // A text option holds a value whenever its text pointer is set, even if the text is empty;
    // list_table treats that empty "" like no default.
    return e.value->value.text != nullptr;
}

// Walks only the driver table of the pair. An entry is shown when it is present or holds a value,
// so a nonzero marked integer default is shown even without the present mark.
void print_table(const char* level, const optpair& pair) {
    std::printf("%s options:\n", level);
    for (int i = 0; i < pair.driver_count; ++i) {
        const optentry& e = pair.driver_table[i];
        if (!e.present && !holds_value(e)) continue;
        const char* name = e.name_count > 0 ? e.names[0] : "(unnamed)";
        // Given takes precedence over present; an entry shown only because it holds a value is
        // labelled "default, not present".
        const char* origin = e.given ? "given" : e.present ? "default" : "default, not present";
        std::string value = holds_value(e) ? value_text(e) : "(no value)";
        std::printf("  %-26s %-32s %s\n", name, value.c_str(), origin);
    }
}

// Reports the step's status through zor_report and returns the exit code that call gives.
int fail(const char* what, int32_t status) { return zor_report(what, status); }

// Every named entry of one table: its names, the default the empty options
// gave it, and what it does.
bool named_in(const optpair& pair, const char* name) {
    // Compares only each entry's first name, case-sensitively, in the driver table and then the
    // dravello table, so an option known here only by another name finds no match.
    for (int i = 0; i < pair.driver_count; ++i)
        if (pair.driver_table[i].name_count > 0 && std::strcmp(pair.driver_table[i].names[0], name) == 0) return true;
    for (int i = 0; i < pair.dravello_count; ++i)
        if (pair.dravello_table[i].name_count > 0 && std::strcmp(pair.dravello_table[i].names[0], name) == 0) return true;
    return false;
}

// A data-set option without a default of its own takes its LIBNAME value.
void list_table(const char* title, const optentry* table, int count, const optpair* libname,
                std::vector<std::vector<std::string>>* lines) {
    for (int i = 0; i < count; ++i) {
        const optentry& e = table[i];
        // Entries with no first name cannot be listed or looked up by name, so they are skipped.
        if (e.name_count <= 0 || !e.names[0]) continue;
        std::string also;
        // The other names are joined with single blanks, from the second name up to OPT_MAX_NAMES.
        for (int k = 1; k < e.name_count && k < OPT_MAX_NAMES; ++k) also += (also.empty() ? "" : " ") + std::string(e.names[k]);
        std::string dflt = holds_value(e) ? value_text(e) : "";
        // No default, or an empty quoted text, becomes "LIBNAME's" only for a data-set table whose
        // library has an option of the same first name. LIBNAME tables pass nullptr, so theirs
        // always become "-".
        if (dflt.empty() || dflt == "\"\"") dflt = libname && named_in(*libname, e.names[0]) ? "LIBNAME's" : "-";
        const char* text = option_text(e.names[0]);
        lines->push_back({title, e.names[0], also, dflt, text ? text : k_no_text});
    }
}

// Parses empty LIBNAME and data-set option texts, so every entry carries only its default. The
// data-set options need the library, so the library is released last, and also on the data-set
// failure path.
int list_options(const engine_interface_ops* ops, dbms_vector* vector) {
    conn_block* library = nullptr;
    int32_t status = ops->library_options(vector, "", 0, 0, &library);
    if (status != 0) return fail("LIBNAME options", status);
    stmt_ctx* table = nullptr;
    status = ops->dataset_options(vector, library, "", 0, &table);
    if (status != 0) {
        ops->release_library(vector, library);
        return fail("data-set options", status);
    }
    // The first row is the header; each list_table call adds one row per named entry.
    std::vector<std::vector<std::string>> lines{{"level", "option", "also", "default", "what it does"}};
    const optpair& lib = library->libname_opts;
    const optpair& ds = table->dataset_opts;
    list_table("LIBNAME", lib.driver_table, lib.driver_count, nullptr, &lines);
    list_table("LIBNAME", lib.dravello_table, lib.dravello_count, nullptr, &lines);
    list_table("data set", ds.driver_table, ds.driver_count, &lib, &lines);
    list_table("data set", ds.dravello_table, ds.dravello_count, &lib, &lines);
    // zor's own option, which never reaches the driver.
    lines.push_back({"LIBNAME", "PWDFILE", "", "-",
                     "zor's own: a file whose first line is this library's password (the user's own file, chmod "
                     "600); not with PWD"});
    print_aligned(lines);
    // Released in the reverse order of creation: the data-set record before the library it was
    // parsed against.
    ops->release_dataset(vector, table);
    ops->release_library(vector, library);
    return EXIT_OK;
}

}  // namespace

int zor_options(const std::vector<std::string>& args) {
    // --list counts only as the sole argument; alongside anything else it is refused below as an
    // option.
    const bool list = args.size() == 1 && args[0] == "--list";
    // Refuses no arguments, more than two, or any argument that starts with "--".
    if (!list && (args.empty() || args.size() > 2 || args[0].rfind("--", 0) == 0 ||
                  (args.size() == 2 && args[1].rfind("--", 0) == 0)))
        return zor_refused(k_options_usage, {"options", {"--list"}, {}, 1, 2, "'LIBNAME options' ['data-set options'] or --list"},
                           args);
    zor_host_start();
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int exit_code = EXIT_OK;
    // On failure, module may still have been set, so it is shut down with a null vector before the
    // host stops.
    int32_t status = standin::load_engine("KESTRION", false, &request, &status_word, &module);
    if (status != 0) {
        exit_code = fail("the engine cannot be registered", status);
        zor_explain_module_failure();
        if (module) standin::shutdown_engine(nullptr, module);
        standin::host_stop();
        return exit_code;
    }
    dbms_vector* vector = request.vector;
    const engine_interface_ops* ops = engine_ops_of(request.engine_interface);

    if (list) {
        exit_code = list_options(ops, vector);
        standin::shutdown_engine(vector, module);
        standin::host_stop();
        return exit_code;
    }
    conn_block* library = nullptr;
    const std::string& lib_text = args[0];
    status = zor_library_options(ops, vector, lib_text, &library);
    if (status != 0) {
        // A status of -1 maps straight to EXIT_FAILED without a further report. Any other failure
        // is reported as the LIBNAME step.
        exit_code = status == -1 ? EXIT_FAILED : fail("LIBNAME options", status);
    } else {
        print_table("LIBNAME", library->libname_opts);
        if (args.size() == 2) {
            stmt_ctx* table = nullptr;
            const std::string& ds_text = args[1];
            // The data-set options are parsed against the library, so the library stays alive
            // until after the release at the end of this branch.
            status = ops->dataset_options(vector, library, ds_text.data(), static_cast<int32_t>(ds_text.size()), &table);
            if (status != 0) {
                exit_code = fail("data-set options", status);
            } else {
                print_table("data-set", table->dataset_opts);
                ops->release_dataset(vector, table);
            }
        }
        ops->release_library(vector, library);
    }
    // Every path after a successful engine load ends here or in the --list branch, and both shut
    // the engine down and stop the host.
    standin::shutdown_engine(vector, module);
    standin::host_stop();
    return exit_code;
}
