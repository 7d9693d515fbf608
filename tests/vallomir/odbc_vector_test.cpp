// The odbc_vector block and the module entry of vallomir, linked in
// directly: the block's form, which services its slots hold, and what the
// registration entry and slot 0 hand the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>

#include "host/host_services.h"
#include "host/module_form.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/odbc_vector_table.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trc_handles.h"
#include "odbclayer/sql_submit.h"
#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/odbc_fixture.h"

// The module entry, called here with hosts the tests build.
extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// A host whose group 0 records what the module hands its registration and
// interface services.
struct recording_host {
    // Static so the plain function pointers stored in group0 can write them; every recording_host
    // shares them, and each call overwrites what the last one left.
    static inline int32_t iface = 0;
    static inline const void* block = nullptr;
    static inline void* cookie = nullptr;
    static inline void* arg4 = nullptr;
    static inline int64_t b = 0, c = 0, d = 0;

    // Records all four arguments and returns 0x1234, a value the test can trace back through the
    // module's registration entry.
    static int32_t register_vector(int32_t i, const void* blk, void* ck, void* a4) {
        iface = i;
        block = blk;
        cookie = ck;
        arg4 = a4;
        return 0x1234;
    }
    // Returns 0x5678 for the same tracing; iface is shared with register_vector, so the last call
    // of either wins.
    static int64_t interface_call(int32_t i, int64_t bb, int64_t cc, int64_t dd) {
        iface = i;
        b = bb;
        c = cc;
        d = dd;
        return 0x5678;
    }

    // Thirty-two service slots; the last also serves as the toolkit address below.
    void* group0[32] = {};
    void* const* groups[HOST_GROUP_COUNT] = {};
    uint8_t in_use[HOST_GROUP_COUNT] = {};
    host_vector hv{};

    recording_host() {
        // Each service sits at the index its svc type names, the place the module reads it from.
        group0[svc::register_vector::index] = reinterpret_cast<void*>(&register_vector);
        group0[svc::interface_call::index] = reinterpret_cast<void*>(&interface_call);
        groups[0] = group0;
        hv.groups = groups;
        hv.in_use = in_use;
        // Any distinct address serves: the test only compares it with module_state().toolkit.
        hv.toolkit = reinterpret_cast<host_toolkit*>(&group0[31]);
    }
    // The module keeps the host it was started with: leave it a live one.
    ~recording_host() { vt::set_session(ENC_LATIN1, false); }
};

template <typename Fn>
Fn slot_fn(int slot) {
    // Casts a slot's stored address back to the function type named by the caller, which must
    // match the service in that slot.
    return reinterpret_cast<Fn>(k_odbc_vector.slot[slot]);
}

TEST(OdbcVector, BlockIsAZeroHeaderFortySevenSlotsAndANullEnd) {
    for (uint8_t byte : k_odbc_vector.header) EXPECT_EQ(byte, 0);
    // Each of the ODBC_VECTOR_SLOTS slots is filled, and end is the null that follows them.
    for (int s = 0; s < ODBC_VECTOR_SLOTS; ++s) EXPECT_NE(k_odbc_vector.slot[s], nullptr) << "slot " << s;
    EXPECT_EQ(k_odbc_vector.end, nullptr);

    // Spot checks that the named OV_ indices hold the expected services.
    EXPECT_EQ(k_odbc_vector.slot[OV_FORWARD_INTERFACE_CALL], reinterpret_cast<const void*>(&forward_interface_call));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLALLOCHANDLE_ENV], reinterpret_cast<const void*>(&trc_sqlallochandle_env));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLFREEHANDLE_ENV], reinterpret_cast<const void*>(&trc_sqlfreehandle_env));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLDATASOURCES], reinterpret_cast<const void*>(&trc_sqldatasources));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLFETCH], reinterpret_cast<const void*>(&trc_sqlfetch));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLDESCRIBECOL], reinterpret_cast<const void*>(&trc_sqldescribecol));
    EXPECT_EQ(k_odbc_vector.slot[OV_COLLECT_DIAG_SERVICE], reinterpret_cast<const void*>(&collect_diag_service));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLPREPARE], reinterpret_cast<const void*>(&trc_sqlprepare));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLEXECUTE], reinterpret_cast<const void*>(&trc_sqlexecute));
    EXPECT_EQ(k_odbc_vector.slot[OV_SQLEXECDIRECT], reinterpret_cast<const void*>(&trc_sqlexecdirect));
}

// Every slot holds its own service and the table ends with a null.
TEST(OdbcVector, EverySlotHoldsADistinctService) {
    std::set<const void*> seen;
    for (int s = 0; s < ODBC_VECTOR_SLOTS; ++s) {
        EXPECT_NE(k_odbc_vector.slot[s], nullptr) << "slot " << s;
        // A repeated address means two slots share one service.
        EXPECT_TRUE(seen.insert(k_odbc_vector.slot[s]).second) << "slot " << s << " repeats another slot's service";
    }
    EXPECT_EQ(k_odbc_vector.end, nullptr);
}

TEST(OdbcVector, RegistrationHandsTheHostTheBlockAndTheLoadCookie) {
    recording_host host;
    int cookie_word = 0;
    const image_info* image = mcn_main(&host.hv, &cookie_word);
    // A second start with the same host returns the same image_info.
    EXPECT_EQ(mcn_main(&host.hv, &cookie_word), image);
    // The module keeps the toolkit of the host_vector it was started with.
    EXPECT_EQ(module_state().toolkit, host.hv.toolkit);

    // The registration entry is reached through the first module descriptor.
    const module_descriptor* descriptor = image->module_list[0];
    ASSERT_NE(descriptor, nullptr);
    auto entry = reinterpret_cast<vector_register_fn>(descriptor->register_entry);
    void* token = reinterpret_cast<void*>(0xABCDEF);
    // The first three arguments are arbitrary; the entry must return the host's 0x1234 and hand on
    // the interface number, the odbc block, the cookie given to mcn_main and the fourth argument
    // unchanged.
    EXPECT_EQ(entry(reinterpret_cast<void*>(1), reinterpret_cast<void*>(2), reinterpret_cast<void*>(3), token), 0x1234);
    EXPECT_EQ(recording_host::iface, ODBC_INTERFACE_NUMBER);
    EXPECT_EQ(recording_host::block, &k_odbc_vector);
    EXPECT_EQ(recording_host::cookie, &cookie_word);
    EXPECT_EQ(recording_host::arg4, token);
    // Registration marks group 0 as in use.
    EXPECT_EQ(host.in_use[0], 1);
}

TEST(OdbcVector, SlotZeroForwardsToTheHostInterfaceCall) {
    recording_host host;
    mcn_main(&host.hv, nullptr);
    auto forward = slot_fn<forward_interface_call_fn>(OV_FORWARD_INTERFACE_CALL);
    // The host sees ODBC_INTERFACE_NUMBER as the interface; the other three arguments arrive
    // unchanged, including 0x7FFFFFFFFFFF, which needs more than 32 bits.
    EXPECT_EQ(forward(111, 222, -333, 0x7FFFFFFFFFFFll), 0x5678);
    EXPECT_EQ(recording_host::iface, ODBC_INTERFACE_NUMBER);
    EXPECT_EQ(recording_host::b, 222);
    EXPECT_EQ(recording_host::c, -333);
    EXPECT_EQ(recording_host::d, 0x7FFFFFFFFFFFll);
}

// The services the slots hold, called through the block as the engine calls
// them.
TEST(OdbcVector, EnvironmentDataSourcesAndDiagnosticsThroughTheSlots) {
    // The slot services run under a started session, so one is set first.
    vt::set_session(ENC_LATIN1, false);
    using alloc_env_fn = int32_t (*)(SQLHENV*, diag_record*);
    using free_env_fn = int32_t (*)(SQLHENV, diag_record*);
    using datasources_fn =
        int32_t (*)(SQLHENV, int32_t, SQLCHAR*, int32_t, SQLSMALLINT*, SQLCHAR*, int32_t, SQLSMALLINT*, diag_record*);
    using collect_fn = int32_t (*)(SQLHENV, SQLHDBC, SQLHSTMT, int32_t, diag_record*);

    vt::narrow_diag d;
    SQLHENV env = SQL_NULL_HENV;
    // Each call goes through the slot's stored address, cast to the signature the engine uses.
    ASSERT_EQ(slot_fn<alloc_env_fn>(OV_SQLALLOCHANDLE_ENV)(&env, &d.rec), SQL_SUCCESS);
    SQLCHAR name[64], description[256];
    SQLSMALLINT name_length = 0, description_length = 0;
    // The expected code follows whether a sqlite data source is configured: a first name when it
    // is, SQL_NO_DATA when none is.
    EXPECT_EQ(slot_fn<datasources_fn>(OV_SQLDATASOURCES)(env, SQL_FETCH_FIRST, name, sizeof name, &name_length,
                                                         description, sizeof description, &description_length, &d.rec),
              testenv::find(testenv::source::sqlite) ? SQL_SUCCESS : SQL_NO_DATA);
    // In CI a missing data source is a failure, not an accepted SQL_NO_DATA.
    if (testenv::in_ci()) {
        EXPECT_TRUE(testenv::find(testenv::source::sqlite).has_value()) << "data source not configured in CI";
    }

    SQLHDBC dbc = SQL_NULL_HDBC;
    // A connection handle on the environment makes the next free fail.
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    EXPECT_EQ(slot_fn<free_env_fn>(OV_SQLFREEHANDLE_ENV)(env, &d.rec), SQL_ERROR);  // a connection is still there
    vt::narrow_diag collected;
    // Collects the environment's diagnostics with a limit of 512 units; the service returns 0 and
    // the record holds the failed free's message.
    EXPECT_EQ(slot_fn<collect_fn>(OV_COLLECT_DIAG_SERVICE)(env, nullptr, nullptr, 512, &collected.rec), 0);
    EXPECT_EQ(collected.str(), "[unixODBC][Driver Manager]Function sequence error");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    // With the connection handle freed, the same free succeeds.
    EXPECT_EQ(slot_fn<free_env_fn>(OV_SQLFREEHANDLE_ENV)(env, &d.rec), SQL_SUCCESS);
}

}  // namespace
