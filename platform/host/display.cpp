// The display and the task: the stand-in host's display is the terminal
// its text dialogs ask on, when there is one: a status message meant for
// the display is written there at once, where the user answering a prompt
// sees it; without one it is issued like any other (a test may still put a
// window handle at the end of the display chain). A task abort cannot end
// anything here: it is recorded and its message issued, and the caller
// goes on.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin {
namespace detail {
namespace {

int32_t display_active_service() { return dialog_output_fd() >= 0 ? 1 : 0; }
void* display_current_service() { return dialog_output_fd() >= 0 ? display_record() : nullptr; }

int32_t display_rc_message_service(void* display, int32_t status) {
    const int fd = display ? dialog_output_fd() : -1;
    if (fd < 0 || status == 0) return host_call<svc::put_rc_message>(host(), 0, status);
    const std::string line = status_text_with(status, this_thread_state().msg_params) + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return host_call<svc::put_rc_message>(host(), 0, status);
        done += static_cast<size_t>(n);
    }
    return 0;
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
