// A running stand-in host with kestrion installed, and an engine vector
// that holds just what option parsing needs: DRAVELLO's parser in slot 213,
// the driver's four option operations and the DBMS encoding. Library and
// data-set option texts go through DRAVELLO's host-facing operations, the
// way the host gives them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dataset_opts.h"
#include "engine/core/libname_opts.h"
#include "records/option_names.h"
#include "host/dravello.h"
#include "host/encodings.h"
#include "host/module_form.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_options.h"
#include "platform/dravello/engine_interface.h"
#include "platform/dravello/option_parser.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace options_test {

inline void start_host(const standin::host_options& options = {}) {
    host_vector* hv = standin::host_start(options);
    ASSERT_NE(hv, nullptr);
    mcn_main(hv, nullptr);
}

// A zeroed engine vector with the option slots filled.
inline std::unique_ptr<dbms_vector> option_vector(int32_t dbms_encoding = ENC_UTF8) {
    auto v = std::make_unique<dbms_vector>();
    std::memset(v->bytes, 0, sizeof v->bytes);
    v->set_slot(SLOT_ENG_PARSE_OPTIONS, reinterpret_cast<const void*>(&eng_parse_options));
    v->set_slot(SLOT_DULIBPAR, reinterpret_cast<const void*>(&dulibpar));
    v->set_slot(SLOT_DUDSPAR, reinterpret_cast<const void*>(&dudspar));
    v->set_slot(SLOT_DULIBDFLT, reinterpret_cast<const void*>(&dulibdflt));
    v->set_slot(SLOT_DUDSDFLT, reinterpret_cast<const void*>(&dudsdflt));
    v->set_word32(8 * static_cast<size_t>(SLOT_ENG_DBMS_ENCODING), dbms_encoding);
    return v;
}

// The module must not keep pointing at a host that is gone.
inline void stop_host() {
    standin::host_stop();
    mcn_main(nullptr, nullptr);
}

inline const engine_interface_ops& dravello() { return dravello_engine_interface; }

// What a test reads of one entry.
inline std::string text_of(const optentry& e) {
    if (!e.value || !e.value->value.text) return {};
    return std::string(e.value->value.text, static_cast<size_t>(e.value->value.length));
}
inline std::string dbms_text_of(const optentry& e) {
    if (!e.value || !e.value->dbms_copy.text) return {};
    return std::string(e.value->dbms_copy.text, static_cast<size_t>(e.value->dbms_copy.length));
}

// One host and one engine vector per test; libraries and data sets parsed
// in a test are released at its end.
class options_host : public ::testing::Test {
protected:
    void SetUp() override { restart({}); }
    void TearDown() override {
        release_all();
        stop_host();
    }

    void restart(const standin::host_options& options, int32_t dbms_encoding = ENC_UTF8) {
        release_all();
        stop_host();
        start_host(options);
        vector_ = option_vector(dbms_encoding);
        standin::issued_messages_take();
        standin::trace_take();
    }

    int32_t library(const std::string& text, int32_t context = 0, conn_block** out = nullptr) {
        conn_block* conn = nullptr;
        const int32_t rc = dravello().library_options(vector_.get(), text.data(), static_cast<int32_t>(text.size()),
                                                      context, &conn);
        if (conn) libraries_.push_back(conn);
        if (out) *out = conn;
        lib_ = conn;
        return rc;
    }
    int32_t dataset(const std::string& text, conn_block* library_block = nullptr, stmt_ctx** out = nullptr) {
        stmt_ctx* ctx = nullptr;
        const int32_t rc = dravello().dataset_options(vector_.get(), library_block, text.data(),
                                                      static_cast<int32_t>(text.size()), &ctx);
        if (ctx) datasets_.push_back(ctx);
        if (out) *out = ctx;
        ds_ = ctx;
        return rc;
    }

    const optentry& lib(int entry) const { return lib_->libname_opts.driver_table[entry]; }
    const optentry& ds(int entry) const { return ds_->dataset_opts.driver_table[entry]; }

    void release_all() {
        for (stmt_ctx* ctx : datasets_) dravello().release_dataset(vector_.get(), ctx);
        for (conn_block* conn : libraries_) dravello().release_library(vector_.get(), conn);
        datasets_.clear();
        libraries_.clear();
        lib_ = nullptr;
        ds_ = nullptr;
    }

    std::unique_ptr<dbms_vector> vector_;
    conn_block* lib_ = nullptr;
    stmt_ctx* ds_ = nullptr;
    std::vector<conn_block*> libraries_;
    std::vector<stmt_ctx*> datasets_;
};

}  // namespace options_test
