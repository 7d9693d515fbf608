// zor sources: lists the ODBC data sources through the ODBC call layer.
#include <cstdio>
#include <string>

#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tools/zor/command_line.h"
#include "tools/zor/zor_commands.h"

namespace {

// Fetch directions for the data-source call: the first call starts the list with SQL_FETCH_FIRST_,
// and each later call continues it with SQL_FETCH_NEXT_.
constexpr int32_t SQL_FETCH_NEXT_ = 1;
constexpr int32_t SQL_FETCH_FIRST_ = 2;

// Builds text from a diagnostic buffer and its reported length. A zero or negative length gives an
// empty string, and trailing NUL bytes counted in the length are dropped, so "abc\0" with length 4
// gives "abc".
std::string diag_text(const char* text, int32_t length) {
    if (length <= 0) return "";
    std::string s(text, static_cast<size_t>(length));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

int list_sources(const host_vector* hv) {
    char text[1024] = {};
    int32_t text_length = 0;
    // Every ODBC call below writes its message into this one buffer, so the message printed is the
    // one from the last call.
    diag_record diag{};
    diag.msg_text = text;
    diag.msg_length = &text_length;

    void* henv = nullptr;
    int32_t rc = odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &henv, &diag);
    // Codes 0 and 1 both count as success; any other code returns before a handle exists that
    // would need freeing.
    if (rc != 0 && rc != 1) {
        std::fprintf(stderr, "zor: cannot allocate an ODBC environment (%d): %s\n", rc,
                     diag_text(text, text_length).c_str());
        return EXIT_FAILED;
    }
    int count = 0;
    int32_t direction = SQL_FETCH_FIRST_;
    for (;;) {
        // The buffers are zeroed on each pass so a printed row never carries text left over from
        // the previous row.
        char name[256] = {};
        char description[512] = {};
        int16_t name_length = 0, description_length = 0;
        rc = odbc_call<ov_datasources_fn>(hv, OV_SQLDATASOURCES, henv, direction, name,
                                          static_cast<int32_t>(sizeof name), &name_length, description,
                                          static_cast<int32_t>(sizeof description), &description_length, &diag);
        // Any code other than 0 or 1 ends the loop, including 100; the code that ended it decides
        // below whether the listing failed.
        if (rc != 0 && rc != 1) break;
        std::printf("%-32s %s\n", name, description);
        ++count;
        direction = SQL_FETCH_NEXT_;
    }
    int exit_code = EXIT_OK;
    // Only 100 is the normal end of the list, so a -1 after two printed rows still exits with
    // EXIT_FAILED.
    if (rc != 100) {
        std::fprintf(stderr, "zor: listing the data sources failed (%d): %s\n", rc,
                     diag_text(text, text_length).c_str());
        exit_code = EXIT_FAILED;
    } else if (count == 0) {
        std::printf("(no data sources)\n");
    }
    // The environment handle is freed on both the success and failure paths.
    odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, henv, &diag);
    return exit_code;
}

}  // namespace

int zor_sources(const std::vector<std::string>& args) {
    if (zor_asks_help(args)) {
        std::fputs("usage: zor [--trace] sources\n\nLists the ODBC data sources the driver manager knows (from the\n"
                   "ini files that ODBCINI and ODBCSYSINI name) with their descriptions. Exit code 0, or 1 when\n"
                   "the listing fails.\n",
                   stdout);
        return EXIT_OK;
    }
    if (!args.empty()) {
        const std::string fault = command_line_fault({"sources", {}, {}, 0, 0, "no arguments"}, args);
        return zor_usage_fault("sources", fault.empty() ? "it takes no arguments" : fault);
    }
    host_vector* hv = zor_host_start();
    void* module = nullptr;
    int exit_code = EXIT_FAILED;
    // Each step runs only when the one before it returned 0, so a failed load skips both the bind
    // and the listing.
    int32_t status = host_call<svc::load_module>(hv, &module, "VALLOMIR", 256, 1, 0, hv->module_load_ctx);
    if (status == 0) status = host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1);
    if (status == 0)
        exit_code = list_sources(hv);
    else
        std::fprintf(stderr, "zor: cannot load the ODBC call layer: %s\n", standin::status_message(status).c_str());
    if (status != 0) zor_explain_module_failure();
    // The module is unloaded whenever the load produced one, even when the bind failed.
    if (module) host_call<svc::unload_module>(hv, module, 0);
    standin::host_stop();
    return exit_code;
}
