// DRAVELLO's prompt services: a field from an option's value, the dialog
// (a test's script, else a text dialog on the terminal), and an answer back
// into its option.
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>

#include "host/dravello_prompt.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/prompt_dialog.h"
#include "platform/dravello/prompt_services.h"
#include "platform/host/standin_services.h"

namespace {

bool valid_field(const prompt_record* record, int32_t field, const optpair* options, int32_t entry) {
    return record && field >= 0 && field < PROMPT_FIELD_COUNT && options && options->driver_table && entry >= 0 &&
           entry < options->driver_count;
}

// The option's value as given, when it has one.
bool current_value(const optentry& entry, const char** text, int32_t* length) {
    if (!entry.present || !entry.value || !entry.value->value.text) return false;
    *text = entry.value->value.text;
    *length = entry.value->value.length > 0 ? entry.value->value.length : 0;
    return true;
}

// The option entries whose value a dialog stored: asked again in a later
// dialog, while a value the library's options gave is taken as given.
std::mutex g_typed_mutex;
std::set<const optentry*> g_typed;

bool typed_in_a_dialog(const optentry* entry) {
    std::lock_guard guard(g_typed_mutex);
    return g_typed.count(entry) != 0;
}

void note_typed(const optentry* entry) {
    std::lock_guard guard(g_typed_mutex);
    g_typed.insert(entry);
}

int32_t apply_script(const standin_prompt_answers& answers, prompt_record* record, int32_t field_count,
                     host_pool* pool) {
    if (answers.outcome != PROMPT_CONFIRMED) return answers.outcome;
    int32_t rc = 0;
    for (int32_t i = 0; rc == 0 && i < field_count; ++i)
        if (answers.given[i]) rc = set_prompt_value(&record->field[i], pool, answers.text[i], answers.length[i]);
    return rc;
}

// A test's terminal, else the standard input when it is a terminal (the
// dialog writes to standard output, or to standard error when only that
// one is a terminal).
bool dialog_terminal(const host_vector* hv, int32_t* in_fd, int32_t* out_fd) {
    if (host_call<svc::standin_prompt_terminal>(hv, in_fd, out_fd) == 0) return true;
    if (!::isatty(STDIN_FILENO)) return false;
    *in_fd = STDIN_FILENO;
    *out_fd = !::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO) ? STDERR_FILENO : STDOUT_FILENO;
    return true;
}

}  // namespace

int32_t eng_prompt_field(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                         host_pool* pool) {
    if (!valid_field(record, field, options, option_entry) || !pool) return HOST_EBADARG;
    prompt_field& f = record->field[field];
    if (f.value || f.original) return HOST_EBADARG;
    const char* text = "";
    int32_t length = 0;
    const optentry& entry = options->driver_table[option_entry];
    const bool has_value = current_value(entry, &text, &length);
    int32_t rc = set_prompt_value(&f, pool, text, length);
    f.given = has_value && length > 0 && !typed_in_a_dialog(&entry) ? 1 : 0;
    if (rc == 0 && has_value) {
        f.original = static_cast<char*>(pool_alloc(pool, int64_t{length} + 1, 0));
        if (f.original) {
            std::memcpy(f.original, text, static_cast<size_t>(length));
            f.original[length] = 0;
            f.original_length = length;
        } else {
            rc = X_ENOMEM;
        }
    }
    if (rc != 0) {
        pool_free(pool, f.value, f.value_capacity);
        f.value = nullptr;
        f.value_capacity = f.value_length = 0;
    }
    return rc;
}

int32_t eng_prompt_show(host_pool* pool, int32_t (*default_value)(), prompt_title* title, prompt_record* record,
                        int32_t field_count) {
    const host_vector* hv = module_host();
    if (!hv || !pool || !title || !record || field_count < 1 || field_count > PROMPT_FIELD_COUNT) return HOST_EBADARG;
    for (int32_t i = 0; i < field_count; ++i)
        if (!record->field[i].value) return HOST_EBADARG;  // every field is defined first
    if (default_value) {
        const int32_t rc = default_value();
        if (rc != 0) return rc;
    }
    standin_prompt_answers answers;
    if (host_call<svc::standin_prompt_script>(hv, title, record, field_count, &answers) == 0)
        return apply_script(answers, record, field_count, pool);
    int32_t in_fd = -1;
    int32_t out_fd = -1;
    if (!dialog_terminal(hv, &in_fd, &out_fd)) return DV_PROMPT_NOTERMINAL;
    return run_text_dialog(in_fd, out_fd, title, record, field_count, pool);
}

int32_t eng_prompt_read(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                        dbms_vector* vector, int32_t previous) {
    if (previous != 0) return previous;
    if (!valid_field(record, field, options, option_entry) || !options->pool) return HOST_EBADARG;
    const prompt_field& f = record->field[field];
    if (!f.value || f.value_capacity <= 0) return HOST_EBADARG;
    const auto length = static_cast<int32_t>(strnlen(f.value, static_cast<size_t>(f.value_capacity)));
    const bool unchanged = f.original ? f.original_length == length && std::memcmp(f.original, f.value, length) == 0
                                      : length == 0;
    if (unchanged) return 0;
    optentry& entry = options->driver_table[option_entry];
    const int32_t rc = store_option_value(&entry, options->pool, vector, f.value, length, true, false);
    if (rc == 0) note_typed(&entry);
    if (rc == 0 && length == 0) {
        // Cleared in the dialog: the option counts as not given.
        entry.present = 0;
        entry.given = 0;
    }
    return rc;
}
