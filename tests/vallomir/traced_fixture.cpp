/*
 * Builds the shared host for the traced-service tests, plus helpers that turn trace output into
 * comparable text. The traced_host constructor starts the host, enters the layer, turns the call
 * trace on, and loads DRAVELLO. It then creates a pool, lets DRAVELLO's entry fill a zeroed engine
 * vector taken from that pool, and wires a connection block to a lock record and that vector; the
 * destructor undoes these steps in reverse. masked, golden, diag_line and the address helpers
 * shape expected and actual lines, and plain_connection connects with plain ODBC calls alone.
 */
#include "tests/vallomir/traced_fixture.h"

#include <cstring>
#include <map>
#include <sstream>

#include "host/host_services.h"
#include "host/module_form.h"
#include "tests/support/odbc_libraries.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace tt {
namespace {

// Eight characters with no terminator, passed to load_module as they stand.
constexpr char DRAVELLO_NAME[8] = {'D', 'R', 'A', 'V', 'E', 'L', 'L', 'O'};
constexpr int32_t DRAVELLO_ENTRY_ARG = 32;

}  // namespace

traced_host::traced_host() {
    testenv::keep_odbc_installer_loaded();
    hv_ = standin::host_start();
    mcn_main(hv_, nullptr);
    standin::trace_switch(TRACE_ODBC_CALLS, true);

    void* entry = nullptr;
    // Each step runs only if the previous one returned 0; on any failure vector_ stays null and
    // ok() reports false.
    int32_t rc = host_call<svc::load_module>(hv_, &dravello_, DRAVELLO_NAME, 256, 1, 0, hv_->module_load_ctx);
    if (rc == 0) rc = host_call<svc::module_entry>(hv_, dravello_, &entry);
    if (rc == 0) rc = host_call<svc::pool_create>(hv_, &pool_, 28192, 8048, 2, hv_->task);
    dbms_vector* vector = nullptr;
    // POOL_ZERO gives DRAVELLO an all-zero vector, and the pool slot is filled before the entry is
    // called.
    if (rc == 0) vector = static_cast<dbms_vector*>(pool_alloc(pool_, sizeof(dbms_vector), POOL_ZERO));
    if (rc == 0 && vector && entry) {
        vector->set_slot(SLOT_ENG_POOL, pool_);
        rc = reinterpret_cast<dravello_entry_fn>(entry)(vector, DRAVELLO_ENTRY_ARG);
        // vector_ is set only when the entry returns 0, so the destructor terminates only a vector
        // DRAVELLO accepted.
        if (rc == 0) vector_ = vector;
    }
    if (!vector_) ADD_FAILURE() << "the stand-in DRAVELLO could not fill a vector: " << rc;

    host_call<svc::lock_init>(hv_, &record_.lock);
    conn_.pdbconstr = &record_;
    conn_.vector = vector_;
    // Hook calls made during setup are discarded, so each test sees only its own.
    standin::hook_calls_take();
}

traced_host::~traced_host() {
    // The engine is terminated through its vector before the pool holding that vector is
    // destroyed; mcn_main is then called with null before the host stops.
    if (vector_) vector_->op<eng_term_fn>(SLOT_ENG_TERM)(vector_);
    if (dravello_) host_call<svc::unload_module>(hv_, dravello_, 0);
    if (pool_) host_call<svc::pool_destroy>(hv_, pool_);
    mcn_main(nullptr, nullptr);
    standin::host_stop();
}

void traced_host::hold_conn_lock(bool on) {
    // A read-modify-write that changes only the lock bit and keeps the other flag bits; it needs a
    // non-null vector_.
    const uint32_t flags = static_cast<uint32_t>(vector_->word32(BYTE_ENG_FLAGS));
    vector_->set_word32(BYTE_ENG_FLAGS, static_cast<int32_t>(on ? flags | ENG_FLAG_HOLD_CONN_LOCK
                                                               : flags & ~ENG_FLAG_HOLD_CONN_LOCK));
}

std::vector<testenv::dsn_info> configured_sources() {
    std::vector<testenv::dsn_info> out;
    for (testenv::source kind : testenv::all_sources()) {
        // A missing source adds a failure, but the loop goes on, so the sources that are present
        // are still returned.
        if (auto d = testenv::find(kind))
            out.push_back(*d);
        else
            ADD_FAILURE() << "data source not configured in CI: " << testenv::source_name(kind);
    }
    return out;
}

std::vector<standin::hook_call> bracket(const dbms_vector* vector, const void* lock) {
    // Two hook calls with the same code, vector and lock; the first has true and the second false.
    return {{true, 8, vector, lock}, {false, 8, vector, lock}};
}

std::vector<std::string> masked(const std::vector<std::string>& lines) {
    std::map<std::string, int> marks;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string m;
        for (size_t i = 0; i < line.size();) {
            // An address is 0x followed by 16 lowercase hex digits. When every remaining character
            // is a hex digit, find_first_not_of returns npos, which still passes the bound.
            const bool address = line.compare(i, 2, "0x") == 0 && i + 18 <= line.size() &&
                                 line.find_first_not_of("0123456789abcdef", i + 2) >= i + 18;
            if (!address) {
                m.push_back(line[i++]);
                continue;
            }
            const std::string digits = line.substr(i + 2, 16);
            // For example, 0x0000000000000007 is kept as it is, while 0x000000001234abcd becomes a
            // mark.
            if (std::stoull(digits, nullptr, 16) < 0x10000) {  // a value, not an address
                m += "0x" + digits;
            } else {
                // The new mark is computed before insertion, and try_emplace keeps an existing
                // mark, so addresses A, B, A give {1}, {2}, {1}.
                auto [it, fresh] = marks.try_emplace(digits, static_cast<int>(marks.size()) + 1);
                m += "0x{" + std::to_string(it->second) + "}";
            }
            i += 18;
        }
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> golden(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // Blank lines are dropped, so a golden text may begin or end with a newline.
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string diag_line(const vt::narrow_diag& d) {
    const std::string text = d.str();
    // A length of 0 or less gives no padding. For example, a length of 12 with a 10-character text
    // gives 2 blanks before the text.
    const size_t width = d.length > 0 ? static_cast<size_t>(d.length) : 0;
    return "DIAG:  " + std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string address_text(const void* p) {
    char b[40];
    // 40 bytes hold 0x, 16 digits and the terminator.
    std::snprintf(b, sizeof b, "0x%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

std::string pointer_line(const void* p) { return std::string(13, ' ') + address_text(p); }

plain_connection::plain_connection(const testenv::dsn_info& d) {
    dbc = env.new_dbc();
    std::string cs = d.connect_string();
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, vt::sqlc(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        ADD_FAILURE() << d.name << ": " << vt::first_message(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = SQL_NULL_HDBC;
    }
}

plain_connection::~plain_connection() {
    if (!dbc) return;
    // The rollback ends any open transaction left after a test turned autocommit off, because ODBC
    // refuses to disconnect while a manual-commit transaction is open.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

SQLHSTMT plain_connection::new_stmt() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    // A failed allocation is reported, but the null handle is still returned to the caller.
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s) != SQL_SUCCESS) ADD_FAILURE() << "statement allocation failed";
    return s;
}

}  // namespace tt
