// The display and the task: the stand-in host runs without an interactive
// display, so a status message meant for a display is issued like any
// other (a test may still put a window handle at the end of the display
// chain). A task abort cannot end anything here: it is recorded and its
// message issued, and the caller goes on.
#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin {
namespace detail {
namespace {

int32_t display_active_service() { return 0; }
void* display_current_service() { return nullptr; }

int32_t display_rc_message_service(void* /*display*/, int32_t status) {
    return host_call<svc::put_rc_message>(host(), 0, status);
}

void abort_task_service(int32_t /*severity*/, int32_t status) {
    this_thread_state().abort_status = status;  // the task of the calling thread
    host_call<svc::put_rc_message>(host(), 0, status);
}

}  // namespace

void display_start() {
    serve<svc::display_active>(&display_active_service);
    serve<svc::display_current>(&display_current_service);
    serve<svc::display_rc_message>(&display_rc_message_service);
    serve<svc::abort_task>(&abort_task_service);
}

}  // namespace detail

int32_t task_abort_status() { return detail::this_thread_state().abort_status; }

void display_window(void* handle) {
    if (host_display* display = detail::display_record()) display->window_handle = handle;
}

}  // namespace standin
