/*
 * Stands in for the ODBC layer and the engine around the settings tests: a recording odbc_vector
 * whose seven filled slots log each call as one line of text and answer success, and a fixture
 * that builds a DRAVELLO engine vector, a zeroed engine_ctx and a linked connection and statement
 * context. A test first takes recording_vector, which also clears the log and the read answer,
 * then calls open, runs the settings code and compares recorded() with the lines it expects.
 */
#include "tests/engine/settings_fixture.h"

#include <cstring>

#include "engine/core/keyword_pieces.h"
#include "engine/core/slot_map.h"
#include "host/host_services.h"
#include "platform/dravello/dravello_entry.h"

namespace settings_test {

namespace {

// One line per call reaching the vector, in call order; recording_vector clears it.
std::vector<std::string> g_calls;
// The four bytes every attribute read copies out, so a reader must supply at least that much room.
uint32_t g_get_answer = 0;
odbc_vector g_vector{};

// Integer attributes arrive in the pointer itself, so the pointer's value is printed, e.g. a value
// of 1 gives "1".
std::string value_text(void* v) { return std::to_string(reinterpret_cast<intptr_t>(v)); }

int32_t rec_set_conn(void*, int32_t attribute, void* value, int32_t length, diag_record*) {
    // Attribute 105 is taken as text of exactly length bytes; every other attribute is printed as
    // the integer carried in the pointer.
    g_calls.push_back("set conn " + std::to_string(attribute) + "=" +
                      (attribute == 105 ? std::string(static_cast<const char*>(value), static_cast<size_t>(length))
                                        : value_text(value)));
    return 0;
}
int32_t rec_get_conn(void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_calls.push_back("get conn " + std::to_string(attribute));
    std::memcpy(value, &g_get_answer, sizeof g_get_answer);
    return 0;
}
int32_t rec_set_stmt(conn_block*, void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_calls.push_back("set stmt " + std::to_string(attribute) + "=" + value_text(value));
    return 0;
}
int32_t rec_get_stmt(conn_block*, void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_calls.push_back("get stmt " + std::to_string(attribute));
    std::memcpy(value, &g_get_answer, sizeof g_get_answer);
    return 0;
}
int32_t rec_alloc_stmt(void*, void** hstmt, int32_t, diag_record*) {
    // Every allocation hands back the address of this one static, so all statement handles compare
    // equal.
    static int handle;
    g_calls.push_back("alloc stmt");
    *hstmt = &handle;
    return 0;
}
int32_t rec_free_stmt(conn_block*, void*, int32_t option, int32_t, diag_record*) {
    g_calls.push_back("free stmt " + std::to_string(option));
    return 0;
}
int32_t rec_endtran(conn_block*, void*, void*, int32_t completion, diag_record*) {
    g_calls.push_back("endtran " + std::to_string(completion));
    return 0;
}

}  // namespace

std::vector<std::string>& recorded() { return g_calls; }
void set_get_answer(uint32_t value) { g_get_answer = value; }

odbc_vector* recording_vector() {
    // Reset first so slots other than the seven below are null in each test.
    g_vector = odbc_vector{};
    g_vector.slot[OV_SQLSETCONNECTATTR] = reinterpret_cast<const void*>(&rec_set_conn);
    g_vector.slot[OV_SQLGETCONNECTATTR] = reinterpret_cast<const void*>(&rec_get_conn);
    g_vector.slot[OV_SQLSETSTMTATTR] = reinterpret_cast<const void*>(&rec_set_stmt);
    g_vector.slot[OV_SQLGETSTMTATTR] = reinterpret_cast<const void*>(&rec_get_stmt);
    g_vector.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&rec_alloc_stmt);
    g_vector.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&rec_free_stmt);
    g_vector.slot[OV_SQLENDTRAN] = reinterpret_cast<const void*>(&rec_endtran);
    g_calls.clear();
    g_get_answer = 0;
    return &g_vector;
}

void settings_host::SetUp() {
    options_host::SetUp();
    host_vector* hv = standin::host();
    // The pool must exist before the engine vector's pool slot is set and before the engine_ctx is
    // taken from it.
    ASSERT_EQ(host_call<svc::pool_create>(hv, &pool, 0, 0, 0, hv->task), 0);
    vector_->set_slot(SLOT_ENG_POOL, pool);
    // DRAVELLO fills its own slots first; store_driver_operations then writes the driver's
    // operations over the slots it lists.
    ASSERT_EQ(dravello_entry(vector_.get(), 32), 0);
    store_driver_operations(vector_.get());
    // Zeroed allocation from the pool, so TearDown must run the engine's term before the pool is
    // destroyed.
    engine = static_cast<engine_ctx*>(pool_alloc(pool, sizeof(engine_ctx), POOL_ZERO));
    vector_->set_slot(SLOT_ENG_PRIVATE, engine);
    ASSERT_EQ(build_keyword_pieces(vector_.get()), 0);
    std::memset(info.get(), 0, sizeof(dbms_info));
    info->txn_capable = 1;
    info->positioned_statements = -1;
    // The capability record starts zeroed, then takes a transaction-capable source, -1 for
    // positioned statements and a double quote as identifier quote.
    std::strcpy(info->identifier_quote_char, "\"");
    record.dbms_info = info.get();
    state.read_stmt = &first;
}

void settings_host::TearDown() {
    // Unbinding comes first, then the parsed options are released, the engine is terminated, and
    // the pool goes last since it holds the engine_ctx.
    standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
    release_all();
    vector_->op<eng_term_fn>(SLOT_ENG_TERM)(vector_.get());
    host_call<svc::pool_destroy>(standin::host(), pool);
    options_host::TearDown();
}

void settings_host::open(const std::string& libname, const std::string& dataset, bool unique) {
    ASSERT_EQ(library(libname, 0, &conn), 0) << libname;
    conn->unique_connection = unique ? 1 : 0;
    conn->pdbconstr = &record;
    conn->vector = vector_.get();
    ASSERT_EQ(this->dataset(dataset, conn, &ctx), 0) << dataset;
    ctx->conn = conn;
    ctx->state = &state;
    // A data set that brought no pool of its own falls back to the fixture's.
    if (!ctx->pool) ctx->pool = pool;
    ctx->row_limit = -1;
}

}  // namespace settings_test
