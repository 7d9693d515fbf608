// zor options: parses LIBNAME (and data-set) options through the engine
// driver's real path and prints the options that hold a value.
#include <cstdio>
#include <string>

#include "host/option_records.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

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
    return e.value->value.text != nullptr;
}

void print_table(const char* level, const optpair& pair) {
    std::printf("%s options:\n", level);
    for (int i = 0; i < pair.driver_count; ++i) {
        const optentry& e = pair.driver_table[i];
        if (!e.present && !holds_value(e)) continue;
        const char* name = e.name_count > 0 ? e.names[0] : "(unnamed)";
        const char* origin = e.given ? "given" : e.present ? "default" : "default, not present";
        std::string value = holds_value(e) ? value_text(e) : "(no value)";
        std::printf("  %-26s %-32s %s\n", name, value.c_str(), origin);
    }
}

int fail(const char* what, int32_t status) { return zor_report(what, status); }

}  // namespace

int zor_options(const std::vector<std::string>& args) {
    if (zor_asks_help(args)) {
        std::fputs("usage: zor options 'LIBNAME options' ['data-set options']\n\nParses the options through the "
                   "engine driver, as a library and one of its tables\nwould be given them, and prints every "
                   "option with its value (secret values masked)\nand whether it was given or defaulted. Quote "
                   "values that hold blanks: PWD=\"my secret\".\nExit code 0, 1 when an option is refused, 2 for "
                   "a wrong command line.\n",
                   stdout);
        return EXIT_OK;
    }
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: zor options 'LIBNAME options' ['data-set options']\n");
        return EXIT_USAGE;
    }
    zor_host_start();
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int exit_code = EXIT_OK;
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

    conn_block* library = nullptr;
    const std::string& lib_text = args[0];
    status = ops->library_options(vector, lib_text.data(), static_cast<int32_t>(lib_text.size()), 0, &library);
    if (status != 0) {
        exit_code = fail("LIBNAME options", status);
    } else {
        print_table("LIBNAME", library->libname_opts);
        if (args.size() == 2) {
            stmt_ctx* table = nullptr;
            const std::string& ds_text = args[1];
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
    standin::shutdown_engine(vector, module);
    standin::host_stop();
    return exit_code;
}
