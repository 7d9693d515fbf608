// The data-source prompts a test scripts: the queue of answers the stand-in
// DRAVELLO takes one dialog at a time, the record of every dialog shown, and
// the terminal the text dialog uses in place of the standard input.
#include <unistd.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
// Holds the answers queued by prompt_script, taken oldest first, one per dialog.
std::deque<prompt_answers> g_scripts;
prompt_answers g_current;  // the texts handed out last stay valid here
std::vector<shown_prompt> g_shown;
// Holds the terminal set by prompt_terminal; -1 means none, and g_out_fd is -1 whenever g_in_fd
// is.
int g_in_fd = -1;
int g_out_fd = -1;

std::string text_of(const char* text, int32_t length) {
    return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

shown_prompt record_of(const prompt_title* title, const prompt_record* record, int32_t field_count) {
    shown_prompt shown;
    // The title is read up to its first NUL but not past its fixed array, so an unterminated title
    // still stops in bounds.
    if (title) shown.title = std::string(title->text, strnlen(title->text, sizeof title->text));
    // At most PROMPT_FIELD_COUNT fields are recorded, whatever field_count says.
    for (int32_t i = 0; record && i < field_count && i < PROMPT_FIELD_COUNT; ++i) {
        const prompt_field& f = record->field[i];
        shown_field field;
        field.label = text_of(f.label, f.label_length);
        field.help = text_of(f.help, f.help_length);
        if (f.value && f.value_capacity > 0)
            field.value = std::string(f.value, strnlen(f.value, static_cast<size_t>(f.value_capacity)));
        // A hidden field's value (the password) is never kept in the clear.
        if (f.echo && !field.value.empty()) field.value = SECRET_MASK;
        field.kind = f.kind;
        field.echo = f.echo;
        for (int32_t c = 0; f.choices && c < f.choice_count; ++c)
            field.choices.push_back(text_of(f.choices[c].text, f.choices[c].length));
        shown.fields.push_back(std::move(field));
    }
    return shown;
}

void put_answer(const std::optional<std::string>& text, int block, standin_prompt_answers* out) {
    out->given[block] = text ? 1 : 0;
    out->text[block] = text ? text->data() : nullptr;
    out->length[block] = text ? static_cast<int32_t>(text->size()) : 0;
}

int32_t prompt_script_service(const prompt_title* title, const prompt_record* record, int32_t field_count,
                              standin_prompt_answers* answers) {
    std::lock_guard guard(g_mutex);
    // The dialog is recorded before any check, so a call with no answer block or an empty queue
    // still shows up in prompts_shown_take.
    g_shown.push_back(record_of(title, record, field_count));
    if (!answers) return HOST_EBADARG;
    // The answers are zeroed before the queue is checked, so on HOST_ENOTFOUND every answer reads
    // as not given.
    std::memset(answers, 0, sizeof *answers);
    if (g_scripts.empty()) return HOST_ENOTFOUND;
    // The answers move into g_current because the text pointers put_answer hands out point into
    // its strings. They stay valid until the next scripted dialog or prompt_script_start.
    g_current = std::move(g_scripts.front());
    g_scripts.pop_front();
    answers->outcome = g_current.outcome;
    // Blocks 0, 1 and 2 hold the data source, user and password; an answer left unset is marked
    // not given, with a null text.
    put_answer(g_current.data_source, 0, answers);
    put_answer(g_current.user, 1, answers);
    put_answer(g_current.password, 2, answers);
    return 0;
}

int32_t prompt_terminal_service(int32_t* in_fd, int32_t* out_fd) {
    std::lock_guard guard(g_mutex);
    if (g_in_fd < 0) return HOST_ENOTFOUND;
    if (in_fd) *in_fd = g_in_fd;
    if (out_fd) *out_fd = g_out_fd;
    return 0;
}

}  // namespace

int dialog_output_fd() {
    {
        std::lock_guard guard(g_mutex);
        // While scripted answers are waiting, no terminal dialog is used.
        if (!g_scripts.empty()) return -1;
        if (g_in_fd >= 0) return g_out_fd;
    }
    if (!::isatty(STDIN_FILENO)) return -1;
    // Standard input must be a terminal. Output goes to stdout unless stdout is not a terminal and
    // stderr is.
    return !::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO) ? STDERR_FILENO : STDOUT_FILENO;
}

void prompt_script_start() {
    {
        std::lock_guard guard(g_mutex);
        g_scripts.clear();
        g_current = {};
        g_shown.clear();
        g_in_fd = g_out_fd = -1;
    }
    serve<svc::standin_prompt_script>(&prompt_script_service);
    serve<svc::standin_prompt_terminal>(&prompt_terminal_service);
}

}  // namespace detail

void prompt_script(const prompt_answers& answers) {
    std::lock_guard guard(detail::g_mutex);
    detail::g_scripts.push_back(answers);
}

size_t prompt_scripts_pending() {
    std::lock_guard guard(detail::g_mutex);
    return detail::g_scripts.size();
}

std::vector<shown_prompt> prompts_shown_take() {
    std::lock_guard guard(detail::g_mutex);
    return std::exchange(detail::g_shown, {});
}

void prompt_terminal(int in_fd, int out_fd) {
    std::lock_guard guard(detail::g_mutex);
    detail::g_in_fd = in_fd;
    // A negative input descriptor turns the terminal off, and the output descriptor is reset to -1
    // with it.
    detail::g_out_fd = in_fd < 0 ? -1 : out_fd;
}

}  // namespace standin
