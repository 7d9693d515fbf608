#include "tools/zor/zor_session.h"

#include <cstdio>

#include "platform/host/standin.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"

int zor_report(const char* what, int32_t status) {
    std::fprintf(stderr, "zor: %s: %s\n", what, standin::status_message(status).c_str());
    return EXIT_FAILED;
}

int32_t zor_session::start(const std::string& libname, uint32_t usage) {
    zor_host_start();
    host_started_ = true;
    int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
    if (rc != 0) {
        report("the engine cannot be registered", rc);
        zor_explain_module_failure();
        return rc;
    }
    if (!zor_emulation_bind()) return -1;
    emulation_bound_ = true;
    ops_ = engine_ops_of(request_.engine_interface);
    conn_block* first = nullptr;
    return connect(libname, usage, &first);
}

int32_t zor_session::add_library(const std::string& libname, conn_block** out) { return connect(libname, 0, out); }

int32_t zor_session::connect(const std::string& libname, uint32_t usage, conn_block** out) {
    *out = nullptr;
    library_entry entry;
    int32_t rc = ops_->library_options(vector(), libname.data(), static_cast<int32_t>(libname.size()), 0, &entry.block);
    if (rc != 0) return report("LIBNAME options", rc);
    libraries_.push_back(entry);
    library_entry& kept = libraries_.back();
    kept.block->usage = usage;
    rc = ops_->connect_library(vector(), kept.block);
    if (rc != 0) return report("connect", rc);
    kept.connected = true;
    *out = kept.block;
    return 0;
}

zor_session::~zor_session() {
    // The libraries go in the reverse order of their connects.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
        if (it->connected) {
            const int32_t rc = ops_->disconnect_library(vector(), it->block);
            if (rc != 0) zor_report("disconnect", rc);
        }
        ops_->release_library(vector(), it->block);
    }
    if (emulation_bound_) zor_emulation_unbind();
    if (module_) standin::shutdown_engine(request_.vector, module_);
    // The host's warnings (values cut to fit a column, say) are the user's
    // to see; they do not change the exit code.
    if (host_started_) {
        for (const std::string& text : standin::issued_messages_take())
            if (text.rfind("WARNING:", 0) == 0) std::fprintf(stderr, "%s\n", text.c_str());
        standin::host_stop();
    }
}
