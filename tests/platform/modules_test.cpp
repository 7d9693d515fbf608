// Module loading, vector registration and binding, unloading, faults, and
// the engine load, against the small test modules built beside the tests.
#include "host/module_form.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Modules = HostTest;

template <int S>
using bound_slot = host_service<ODBC_SERVICE_GROUP, S + 1, int64_t (*)(int64_t)>;

void* load(const host_vector* hv, const char* name8, int32_t* rc) {
    void* handle = nullptr;
    *rc = host_call<svc::load_module>(hv, &handle, name8, 256, 1, 0, hv->module_load_ctx);
    return handle;
}

TEST_F(Modules, ABindBySecondCallerReachesSlotSAsIndexSPlusOne) {
    int32_t rc;
    void* handle = load(hv, "STANDTST", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(standin::loaded_module_count(), 1);
    ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "STANDTST", 1), 0);

    EXPECT_EQ(host_call<bound_slot<1>>(hv, 5), 1005);
    EXPECT_EQ(host_call<bound_slot<4>>(hv, 2), 4002);
    EXPECT_EQ(host_call<bound_slot<7>>(hv, 0), 7000);
    EXPECT_EQ(hv->in_use[ODBC_SERVICE_GROUP], 1);
    // Slot 0 forwards to the host's interface call, which enters the slot
    // its second argument names with the next one.
    using slot0 = host_service<ODBC_SERVICE_GROUP, 1, int64_t (*)(int64_t, int64_t, int64_t, int64_t)>;
    hv->in_use[0] = 0;
    EXPECT_EQ(host_call<slot0>(hv, 9, 2, 5, 0), 2005);
    EXPECT_EQ(hv->in_use[0], 1);  // the module entered the interface service

    void* entry = nullptr;
    EXPECT_EQ(host_call<svc::module_entry>(hv, handle, &entry), 0);
    EXPECT_NE(entry, nullptr);
}

// The interface call enters a slot of the vector registered under the
// interface number, bound or not, setting its group's in-use byte as a call
// through the group would; what it cannot enter it reports.
TEST_F(Modules, InterfaceCallEntersTheRegisteredVectorAndReportsWhatItCannot) {
    using iface_call = svc::interface_call;
    EXPECT_EQ(host_call<iface_call>(hv, ODBC_INTERFACE_NUMBER, 1, 0, 0), HOST_ENOTFOUND);  // nothing registered
    int32_t rc;
    ASSERT_NE(load(hv, "STANDTST", &rc), nullptr);
    hv->in_use[ODBC_SERVICE_GROUP] = 0;
    EXPECT_EQ(host_call<iface_call>(hv, ODBC_INTERFACE_NUMBER, 7, 3, 0), 7003);
    EXPECT_EQ(hv->in_use[ODBC_SERVICE_GROUP], 1);
    const int64_t refused_slots[] = {0, -1, 8, int64_t{1} << 40};  // the hook itself, before and past the eight slots
    for (int64_t s : refused_slots) EXPECT_EQ(host_call<iface_call>(hv, ODBC_INTERFACE_NUMBER, s, 0, 0), HOST_EBADARG) << s;
    EXPECT_EQ(host_call<iface_call>(hv, ODBC_INTERFACE_NUMBER + 1, 1, 0, 0), HOST_ENOTFOUND);
}

TEST_F(Modules, UnloadUnbindsTheGroup) {
    void* const* unbound = hv->groups[ODBC_SERVICE_GROUP];
    int32_t rc;
    void* handle = load(hv, "STANDTST", &rc);
    ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "STANDTST", 1), 0);
    EXPECT_NE(hv->groups[ODBC_SERVICE_GROUP], unbound);
    EXPECT_EQ(host_call<svc::unload_module>(hv, handle, 0), 0);
    EXPECT_EQ(standin::loaded_module_count(), 0);
    EXPECT_EQ(hv->groups[ODBC_SERVICE_GROUP], unbound);
    // The registration went with the module.
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "STANDTST", 1), HOST_ENOTFOUND);
    EXPECT_EQ(host_call<svc::unload_module>(hv, handle, 0), HOST_EBADARG);
}

TEST_F(Modules, ABindNeedsTheVectorOfThatModuleUnderThatInterface) {
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), HOST_ENOTFOUND);
    int32_t rc;
    load(hv, "STANDTST", &rc);
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), HOST_ENOTFOUND);
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER + 1, "STANDTST", 1), HOST_ENOTFOUND);
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "standtst", 1), 0);  // names are case-blind
}

TEST_F(Modules, FailedLoadsLeaveNothingLoaded) {
    struct {
        const char* fault;
        const char* name;
        int32_t want;
    } cases[] = {
        {nullptr, "NOSUCHMD", HOST_ENOTFOUND},
        {nullptr, "STANDBAD", HOST_EBADARG},
        {nullptr, "../etc", HOST_EBADARG},
        {"load_module:STANDTST", "STANDTST", HOST_EREFUSED},
        {"register_vector", "STANDTST", X_ENOMEM},
    };
    for (const auto& c : cases) {
        standin::faults_clear();
        if (c.fault) standin::fault_set(c.fault, c.want);
        int32_t rc;
        void* handle = load(hv, c.name, &rc);
        EXPECT_EQ(rc, c.want) << c.name;
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(standin::loaded_module_count(), 0) << c.name;
    }
}

TEST_F(Modules, EntryAndBindFaultsAnswerTheirStatus) {
    int32_t rc;
    void* handle = load(hv, "STANDTST", &rc);
    standin::fault_set("module_entry:STANDTST", HOST_EREFUSED);
    void* entry = reinterpret_cast<void*>(1);
    EXPECT_EQ(host_call<svc::module_entry>(hv, handle, &entry), HOST_EREFUSED);
    EXPECT_EQ(entry, nullptr);
    standin::fault_set("bind_vector", HOST_ENOTFOUND);
    EXPECT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "STANDTST", 1), HOST_ENOTFOUND);
}

TEST_F(Modules, EngineLoadRegistersAndShutdownUnloads) {
    engine_load_request request{};
    int32_t status_word = 99;
    void* handle = nullptr;
    ASSERT_EQ(standin::load_engine("STANDENG", true, &request, &status_word, &handle), 0);
    EXPECT_EQ(request.status, &status_word);
    EXPECT_NE(request.vector, nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{"STANDENG: register without the ODBC layer"}));

    EXPECT_EQ(standin::shutdown_engine(request.vector, handle), 0);
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{"STANDENG: shutdown"}));
    EXPECT_EQ(standin::loaded_module_count(), 0);
}

TEST_F(Modules, AFailedEngineRegistrationIsReturnedAndUnloaded) {
    standin::fault_set("standeng_register", DBU_MODLOAD);
    engine_load_request request{};
    int32_t status_word = 0;
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(standin::load_engine("STANDENG", false, &request, &status_word, &handle), DBU_MODLOAD);
    EXPECT_EQ(status_word, DBU_MODLOAD);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{"STANDENG: register with the ODBC layer"}));
    EXPECT_EQ(standin::loaded_module_count(), 0);
    // A vector module is not an engine.
    EXPECT_EQ(standin::load_engine("STANDTST", false, &request, &status_word, &handle), HOST_EBADARG);
    EXPECT_EQ(standin::loaded_module_count(), 0);
}

TEST_F(Modules, ModuleImageReadsTheImageAndUnloads) {
    standin::image_summary summary;
    ASSERT_EQ(standin::module_image("STANDTST", &summary), 0);
    EXPECT_EQ(summary.module_name, "standtst");
    EXPECT_EQ(summary.kind, MODULE_KIND_VECTOR);
    EXPECT_EQ(summary.short_release.size(), 4u);
    EXPECT_EQ(summary.release_id.size(), 16u);
    EXPECT_EQ(summary.build_date.size(), 11u);
    EXPECT_EQ(summary.level.size(), 3u);
    EXPECT_EQ(standin::loaded_module_count(), 0);
    EXPECT_EQ(standin::module_image("STANDBAD", &summary), HOST_EBADARG);
}

TEST(ModuleHost, ModuleDirOptionAndHostStopUnloads) {
    standin::host_options options;
    options.module_dir = "/nonexistent";
    host_vector* hv = standin::host_start(options);
    int32_t rc;
    load(hv, "STANDTST", &rc);
    EXPECT_EQ(rc, HOST_ENOTFOUND);
    standin::host_stop();

    hv = standin::host_start();
    load(hv, "STANDTST", &rc);
    ASSERT_EQ(rc, 0);
    standin::host_stop();
    standin::host_start();
    EXPECT_EQ(standin::loaded_module_count(), 0);
    standin::host_stop();
}

TEST(ServiceTable, AnUnfilledServiceStopsWithItsNumber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using missing = host_service<0, 127, void (*)()>;
    using unserved = host_service<7, 0, void (*)()>;
    EXPECT_DEATH(
        {
            host_vector* hv = standin::host_start();
            host_call<missing>(hv);
        },
        "stand-in host: service 0/127 not provided");
    EXPECT_DEATH(
        {
            host_vector* hv = standin::host_start();
            host_call<unserved>(hv);
        },
        "stand-in host: service 7/. not provided");
}

}  // namespace
