// Registration of the built engine driver with the stand-in host and
// DRAVELLO, its failures, and its shutdown: whatever happens, nothing stays
// loaded or allocated that the outcome does not account for.
#include <gtest/gtest.h>
#include <sql.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"

namespace {

using vector_op = int32_t (*)(dbms_vector*);
constexpr int32_t SOME_HOST_STATUS = status_of(0x80001234u);

struct loaded_engine {
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int32_t rc = 0;
};

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        hv_ = standin::host_start();
        ASSERT_NE(hv_, nullptr);
        baseline_modules_ = standin::loaded_module_count();
        baseline_pools_ = standin::pools_outstanding();
        baseline_blocks_ = standin::blocks_outstanding();
    }
    void TearDown() override {
        standin::faults_clear();
        standin::fail_allocation(0);
        standin::host_stop();
    }

    // Outputs start out as garbage so that a failure must clear them.
    loaded_engine load(bool without_odbc_layer) {
        loaded_engine e;
        // Each output points into this loaded_engine itself, an address no real output has, so
        // expect_failed's null checks can only pass if the failing load overwrote all three.
        e.request.engine_interface = &e;
        e.request.limits = reinterpret_cast<dbms_limits*>(&e);
        e.request.vector = reinterpret_cast<dbms_vector*>(&e);
        // This runs before every load, so the message parameters that expect_failed compares come
        // from this attempt and not from an earlier failing row of the same test.
        host_call<svc::set_msg_params>(hv_, 0);
        e.rc = standin::load_engine("KESTRION", without_odbc_layer, &e.request, &e.status_word, &e.module);
        return e;
    }

    // Counts are compared with the baselines taken in SetUp. A test that restarts the host
    // afterwards is still measured against the first host's numbers.
    void expect_nothing_left(const char* what) {
        EXPECT_EQ(standin::loaded_module_count(), baseline_modules_) << what;
        EXPECT_EQ(standin::pools_outstanding(), baseline_pools_) << what;
        EXPECT_EQ(standin::blocks_outstanding(), baseline_blocks_) << what;
    }

    // A failure must show the same status in both the return value and the status word, hand back
    // no interface, limits or vector, and set exactly the expected message parameters.
    void expect_failed(const loaded_engine& e, int32_t status, const std::vector<std::string>& params,
                       const std::string& what) {
        EXPECT_EQ(e.rc, status) << what;
        EXPECT_EQ(e.status_word, status) << what;
        EXPECT_EQ(e.request.engine_interface, nullptr) << what;
        EXPECT_EQ(e.request.limits, nullptr) << what;
        EXPECT_EQ(e.request.vector, nullptr) << what;
        EXPECT_EQ(standin::message_params(), params) << what;
        expect_nothing_left(what.c_str());
    }

    host_vector* hv_ = nullptr;
    int baseline_modules_ = 0;
    int64_t baseline_pools_ = 0;
    int64_t baseline_blocks_ = 0;
};

TEST_F(Registration, SucceedsWithTheOdbcLayerAndShutsDownCleanly) {
    // The group's pointer before loading is kept so the test can show that binding replaces it and
    // shutdown restores it.
    void* const* unbound_odbc_group = hv_->groups[ODBC_SERVICE_GROUP];
    loaded_engine e = load(false);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.status_word, 0);
    dbms_vector* v = e.request.vector;
    ASSERT_NE(v, nullptr);

    // The interface handed to the host is slot 6, not the vector itself.
    EXPECT_EQ(e.request.engine_interface, v->slot_address(SLOT_ENGINE_INTERFACE));
    EXPECT_NE(v->slot(SLOT_ENGINE_INTERFACE), nullptr);
    EXPECT_EQ(e.request.limits, v->slot(SLOT_ENG_LIMITS));
    EXPECT_EQ(std::memcmp(v->slot_address(SLOT_ENG_ODBC_ENGINE_NAME), "TELLURAX", 8), 0);
    EXPECT_NE(v->slot(SLOT_ENG_MODULE), nullptr);
    EXPECT_NE(v->slot(SLOT_ENG_POOL), nullptr);
    EXPECT_EQ(v->slot(SLOT_ENG_RESERVED_201), nullptr);
    EXPECT_EQ(v->slot(SLOT_ENG_RESERVED_202), nullptr);
    EXPECT_TRUE(v->word32(BYTE_SECOND_FLAGS) & SECOND_FLAG_REGISTERED);
    EXPECT_FALSE(v->word32(BYTE_ENG_FLAGS) & ENG_FLAG_NO_ODBC_LAYER);
    EXPECT_EQ(e.request.limits->word[26], 32);
    EXPECT_TRUE(e.request.limits->word[36] & 0x20);

    auto* ctx = static_cast<engine_ctx*>(v->slot(SLOT_ENG_PRIVATE));
    ASSERT_NE(ctx, nullptr);
    EXPECT_NE(ctx->odbc_module, nullptr);

    // DRAVELLO's services and cells are there, and the driver's operations
    // replaced its entries where the two share a slot.
    EXPECT_EQ(eng_dbms_encoding(v), ENC_UTF8);
    host_lock lock;
    // The lock is copied out of the vector's bytes rather than read in place; after registration
    // it must read as free.
    std::memcpy(&lock, v->slot_address(SLOT_ENG_LOCK), sizeof lock);
    EXPECT_EQ(lock.word, HOST_LOCK_FREE);
    EXPECT_EQ(std::memcmp(static_cast<char*>(v->slot_address(SLOT_ENG_DIGIT_CHARS)) + 1, "- 0123456789", 12), 0);
    EXPECT_NE(v->slot(SLOT_ENG_CONNECTION_TABLE), nullptr);
    EXPECT_NE(v->slot(SLOT_ENG_TERM), nullptr);
    EXPECT_NE(v->slot(SLOT_ENG_FORMAT_ERROR), nullptr);
    EXPECT_EQ(v->op<vector_op>(620)(v), X_ENOSUP);  // duenosup
    EXPECT_EQ(v->op<vector_op>(369)(v), 256);       // duwhrnone

    // The odbc_vector is bound: group 477 leads into its slots and its null end.
    void* const* group = hv_->groups[ODBC_SERVICE_GROUP];
    EXPECT_NE(group, unbound_odbc_group);
    // The group's first entry is not one of the vector's slots, so slot s sits at group[s + 1].
    // With N slots, entries 1 to N must all be set and entry N + 1 must be the null end.
    for (int s = 0; s < ODBC_VECTOR_SLOTS; ++s) EXPECT_NE(group[s + 1], nullptr) << "slot " << s;
    EXPECT_EQ(group[ODBC_VECTOR_SLOTS + 1], nullptr);
    // Slot 0 reaches the vector registered under 721373 through the host's
    // interface call: here it allocates and frees an environment in slots 1
    // and 2.
    diag_record diag{};
    SQLHENV env = nullptr;
    EXPECT_EQ(odbc_call<forward_interface_call_fn>(hv_, OV_FORWARD_INTERFACE_CALL, int64_t{0},
                                                   int64_t{OV_SQLALLOCHANDLE_ENV}, reinterpret_cast<int64_t>(&env),
                                                   reinterpret_cast<int64_t>(&diag)),
              SQL_SUCCESS);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(odbc_call<forward_interface_call_fn>(hv_, OV_FORWARD_INTERFACE_CALL, int64_t{0},
                                                   int64_t{OV_SQLFREEHANDLE_ENV}, reinterpret_cast<int64_t>(env),
                                                   reinterpret_cast<int64_t>(&diag)),
              SQL_SUCCESS);

    // Three modules are loaded: kestrion, DRAVELLO and vallomir. The one extra pool is the engine
    // pool; the environment freed above adds nothing to these counts.
    EXPECT_EQ(standin::loaded_module_count(), baseline_modules_ + 3);
    EXPECT_EQ(standin::pools_outstanding(), baseline_pools_ + 1);

    EXPECT_EQ(standin::shutdown_engine(v, e.module), 0);
    expect_nothing_left("after shutdown");
    EXPECT_EQ(hv_->groups[ODBC_SERVICE_GROUP], unbound_odbc_group);
    // vallomir is gone, and its registration with it.
    EXPECT_EQ(host_call<svc::interface_call>(hv_, ODBC_INTERFACE_NUMBER, OV_SQLALLOCHANDLE_ENV, 0, 0), HOST_ENOTFOUND);
}

TEST_F(Registration, WithoutTheOdbcLayerNothingIsBound) {
    standin::host_options options;
    options.session_encoding = ENC_LATIN1;
    // The host is started again with a Latin-1 session so the test can show that DRAVELLO's
    // encoding follows the session. The baselines still come from SetUp.
    hv_ = standin::host_start(options);
    ASSERT_NE(hv_, nullptr);
    void* const* unbound_odbc_group = hv_->groups[ODBC_SERVICE_GROUP];
    loaded_engine e = load(true);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.status_word, 0);
    dbms_vector* v = e.request.vector;
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->word32(BYTE_ENG_FLAGS) & ENG_FLAG_NO_ODBC_LAYER);
    auto* ctx = static_cast<engine_ctx*>(v->slot(SLOT_ENG_PRIVATE));
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->odbc_module, nullptr);
    EXPECT_EQ(hv_->groups[ODBC_SERVICE_GROUP], unbound_odbc_group);
    EXPECT_EQ(standin::loaded_module_count(), baseline_modules_ + 2);  // kestrion and DRAVELLO
    EXPECT_EQ(eng_dbms_encoding(v), ENC_LATIN1);  // DRAVELLO follows the session

    EXPECT_EQ(standin::shutdown_engine(v, e.module), 0);
    expect_nothing_left("after shutdown");
}

TEST_F(Registration, EveryFailingStepLeavesNothingBehind) {
    struct row {
        const char* fault;
        int32_t expected;
        std::vector<std::string> params;
    };
    // Failures in loading or entering DRAVELLO, or in loading or binding vallomir, are reported as
    // DBU_MODLOAD and name the module. A failing pool creation or DRAVELLO entry passes the
    // injected status through unchanged and sets no parameters.
    const row rows[] = {
        {"load_module:DRAVELLO", DBU_MODLOAD, {"SQLSRV", "DRAVELLO"}},
        {"module_entry:DRAVELLO", DBU_MODLOAD, {"SQLSRV", "DRAVELLO"}},
        {"load_module:VALLOMIR", DBU_MODLOAD, {"SQLSRV", "VALLOMIR"}},
        {"bind_vector", DBU_MODLOAD, {"SQLSRV", "VALLOMIR"}},
        {"pool_create", SOME_HOST_STATUS, {}},
        {"dravello_entry", SOME_HOST_STATUS, {}},
    };
    for (const row& r : rows) {
        // Faults are cleared for each row, so only that row's single fault is active during its
        // load.
        standin::faults_clear();
        standin::fault_set(r.fault, SOME_HOST_STATUS);
        loaded_engine e = load(false);
        expect_failed(e, r.expected, r.params, r.fault);
    }
}

TEST_F(Registration, AllocationFailuresAreReportedAndCleanedUp) {
    // In order: the engine pool itself, the limits record, the vector,
    // DRAVELLO's connection table, duinit's engine_ctx and its UTF-16 buffer
    // (a UTF-8 session).
    const int32_t expected[] = {X_ENOMEM, START_ENOMEM, START_ENOMEM, X_ENOMEM, START_ENOMEM, X_ENOMEM};
    // n counts allocations from 1. fail_allocation(n) makes the nth allocation of the load fail,
    // so expected[n - 1] is the status that step must report.
    int n = 1;
    for (int32_t status : expected) {
        standin::fail_allocation(n);
        loaded_engine e = load(false);
        expect_failed(e, status, {}, "allocation " + std::to_string(n));
        ++n;
    }
    // After the loop n is 7. The sixth allocation failed a load, but a load now succeeds, so
    // registration makes exactly six allocations.
    standin::fail_allocation(n);
    loaded_engine e = load(false);
    ASSERT_EQ(e.rc, 0) << "registration makes " << n - 1 << " allocations";
    // The failure counter is turned off before shutdown, so no allocation made during shutdown is
    // made to fail.
    standin::fail_allocation(0);
    EXPECT_EQ(standin::shutdown_engine(e.request.vector, e.module), 0);
    expect_nothing_left("after shutdown");
}

TEST_F(Registration, ShutdownReturnsDravelloTerminationStatusAndStillReleasesAll) {
    loaded_engine e = load(false);
    ASSERT_EQ(e.rc, 0);
    standin::fault_set("dravello_term", SOME_HOST_STATUS);
    // The injected termination status becomes shutdown's result, yet expect_nothing_left shows
    // that modules, pools and blocks are all released anyway.
    EXPECT_EQ(standin::shutdown_engine(e.request.vector, e.module), SOME_HOST_STATUS);
    expect_nothing_left("after a failed termination");
}

TEST_F(Registration, ShutdownWithoutEngineContextSkipsDriverTermination) {
    loaded_engine e = load(false);
    ASSERT_EQ(e.rc, 0);
    dbms_vector* v = e.request.vector;
    v->set_slot(SLOT_ENG_PRIVATE, nullptr);  // the engine_ctx stays in the pool, which shutdown destroys
    standin::fault_set("dravello_term", SOME_HOST_STATUS);

    // The shutdown operation is called directly from the vector, with no engine context. It still
    // returns the status of DRAVELLO's injected termination fault.
    EXPECT_EQ(v->op<vector_op>(SLOT_DUSHUTDOWN)(v), SOME_HOST_STATUS);  // DRAVELLO's termination still ran
    // With the private slot cleared, the engine_ctx is not freed on its own; it goes when the
    // engine pool is destroyed, which this count confirms.
    EXPECT_EQ(standin::pools_outstanding(), baseline_pools_);
    // DRAVELLO is gone; vallomir stays, because only duterm unloads it.
    EXPECT_EQ(standin::loaded_module_count(), baseline_modules_ + 2);
    // With no vector, shutdown_engine only unloads the module that the load returned, leaving
    // vallomir as the one module above the baseline.
    EXPECT_EQ(standin::shutdown_engine(nullptr, e.module), 0);
    EXPECT_EQ(standin::loaded_module_count(), baseline_modules_ + 1);
}

}  // namespace
