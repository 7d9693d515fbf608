// The statement worker of an emulation. The engine's worker thread asks the
// bound vector for its routine; an emulation gives this one, so what the
// worker runs is the emulation's statement, as on the calling thread.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "odbclayer/odbc_vector.h"

namespace emulate {

// One request of the worker: its return code.
using worker_request_fn = int16_t (*)(const stmt_worker_record* w);

// The routine's loop: waits for work or the stop, runs each request with run.
int32_t run_worker(stmt_worker_record* w, worker_request_fn run);

// Runs a request with the driver's own calls, a narrow execute's or
// prepare's text as rewrite gives it (nullopt: as it stands); a failure's
// diagnostics collected with collect.
int16_t run_request_rewritten(const stmt_worker_record* w,
                              const std::function<std::optional<std::string>(std::string_view)>& rewrite,
                              ov_collect_diag_fn collect);

// A text an emulation's slot made and hands on to the real slot, which may
// pass it to the worker: the worker runs it as it is, not rewritten again.
class handed_text {
public:
    explicit handed_text(const std::string& text);
    ~handed_text();
    handed_text(const handed_text&) = delete;
    handed_text& operator=(const handed_text&) = delete;

private:
    const void* text_;
};

// The request's kind and text, for an emulation that runs some itself.
bool is_narrow_execdirect(const stmt_worker_record* w);
const char* request_text(const stmt_worker_record* w);

}  // namespace emulate
