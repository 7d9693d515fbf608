// The statement worker of an emulation (emulated_worker.h).
#include "platform/emulate/emulated_worker.h"

#include <sql.h>
#include <sqlext.h>

#include <mutex>
#include <set>

#include "odbclayer/stmt_worker.h"
#include "records/driver_records.h"

namespace emulate {
namespace {

// Guards g_handed, because texts are registered on the calling thread and looked up on the
// engine's worker thread.
std::mutex g_handed_mutex;
// Addresses of the texts an emulation slot is handing on right now. They are compared as pointers,
// so only the very buffer that was registered counts, not an equal text stored elsewhere.
std::set<const void*> g_handed;

bool was_handed(const void* text) {
    std::lock_guard lock(g_handed_mutex);
    return g_handed.count(text) != 0;
}

}  // namespace

// Registers the string's buffer for this object's lifetime. The string must neither be destroyed
// nor reallocate before this object goes, or the registered address no longer matches the text
// passed on.
handed_text::handed_text(const std::string& text) : text_(text.c_str()) {
    std::lock_guard lock(g_handed_mutex);
    g_handed.insert(text_);
}
// Erasing on destruction means that a later, unrelated text at a reused address is rewritten as
// usual.
handed_text::~handed_text() {
    std::lock_guard lock(g_handed_mutex);
    g_handed.erase(text_);
}

bool is_narrow_execdirect(const stmt_worker_record* w) { return w->req_op == WRK_EXECDIRECT; }
const char* request_text(const stmt_worker_record* w) { return static_cast<const char*>(w->req_text); }

int16_t run_request_rewritten(const stmt_worker_record* w,
                              const std::function<std::optional<std::string>(std::string_view)>& rewrite,
                              ov_collect_diag_fn collect) {
    auto* stmt = static_cast<SQLHSTMT>(w->req_hstmt);
    std::optional<std::string> own;
    // Only narrow execute-direct and prepare texts are rewritten. Wide texts, plain executes and
    // texts an emulation slot has already rewritten run as they stand. own keeps the rewritten
    // copy alive until the driver call returns.
    if ((w->req_op == WRK_EXECDIRECT || w->req_op == WRK_PREPARE) && w->req_text && rewrite && !was_handed(w->req_text))
        own = rewrite(static_cast<const char*>(w->req_text));
    auto* narrow = own ? reinterpret_cast<SQLCHAR*>(own->data())
                       : static_cast<SQLCHAR*>(const_cast<void*>(w->req_text));
    SQLRETURN rc;
    switch (w->req_op) {
    case WRK_EXECDIRECT: rc = SQLExecDirect(stmt, narrow, SQL_NTS); break;
    case WRK_PREPARE: rc = SQLPrepare(stmt, narrow, SQL_NTS); break;
    case WRK_EXECUTE: rc = SQLExecute(stmt); break;
    case WRK_EXECDIRECTW: rc = SQLExecDirectW(stmt, static_cast<SQLWCHAR*>(const_cast<void*>(w->req_text)), SQL_NTS); break;
    case WRK_PREPAREW: rc = SQLPrepareW(stmt, static_cast<SQLWCHAR*>(const_cast<void*>(w->req_text)), SQL_NTS); break;
    // An unknown request runs nothing and reports SQL_ERROR without collecting diagnostics.
    default: return SQL_ERROR;
    }
    // Any code other than SQL_SUCCESS, including SQL_SUCCESS_WITH_INFO and SQL_NO_DATA, has its
    // diagnostics collected, but only when the request carries a diagnostic record and a collector
    // is given.
    if (rc != SQL_SUCCESS && w->req_diag && collect) collect(nullptr, nullptr, stmt, DIAG_TEXT_LIMIT, w->req_diag);
    return rc;
}

int32_t run_worker(stmt_worker_record* w, worker_request_fn run) { return worker_loop::run(w, run); }

}  // namespace emulate
