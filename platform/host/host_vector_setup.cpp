// Start and stop of the stand-in host: the host_vector and the records it
// links to, and the start of every service family. host_stop releases all
// of it, so every test can run on a fresh host.
#include <memory>
#include <mutex>

#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin {
namespace detail {
namespace {

// Only the addresses of these records matter. host_start hands them out through the vector as the
// task and the module load context.
struct task_record {
    uint64_t id;
};
struct module_load_record {
    uint64_t id;
};

// Allocated once per host_start. The addresses of its members stay fixed until host_stop, and the
// vector points into it.
struct host_records {
    host_options options;
    host_vector vector{};
    host_trace_flags trace{};
    host_locale_record locale{};
    uint8_t upcase[256]{};
    uint8_t lowcase[256]{};
    task_record task{1};
    module_load_record load_ctx{1};
    host_display display{nullptr};
    // Members are initialised in declaration order, so display exists before the chain's first
    // link takes its address.
    host_display_chain display_chain{&display};
};

// Null between host_stop and the next host_start. The accessors below then answer defaults.
std::unique_ptr<host_records> g_host;

// Single-byte Latin sessions fold the Latin-1 letters à..þ (but not ÷) as
// well; every other session folds ASCII only.
bool latin_session(int32_t encoding) { return encoding == ENC_LATIN1 || encoding == ENC_WLATIN1; }

void fill_case_tables(host_records& h) {
    for (int c = 0; c < 256; ++c) {
        // Every byte starts by mapping to itself, and only letters change. For example, 'a' (0x61)
        // maps to 0x41.
        h.upcase[c] = static_cast<uint8_t>(c);
        h.lowcase[c] = static_cast<uint8_t>(c);
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        h.upcase[c] = static_cast<uint8_t>(c - 32);
        h.lowcase[c - 32] = static_cast<uint8_t>(c);
    }
    if (latin_session(h.options.session_encoding)) {
        // Bytes 0xE0..0xFE map to 0xC0..0xDE. For example, 0xE9 maps to 0xC9. Skipping 0xF7 leaves
        // 0xD7 unchanged as well, and 0xFF gets no upper case.
        for (int c = 0xE0; c <= 0xFE; ++c) {
            if (c == 0xF7) continue;
            h.upcase[c] = static_cast<uint8_t>(c - 32);
            h.lowcase[c - 32] = static_cast<uint8_t>(c);
        }
    }
}

void stop_families() {
    // Streams are stopped first and the trace log last.
    streams_stop();
    files_stop();
    named_pipes_stop();
    formats_stop();
    threads_stop();
    modules_stop();
    toolkit_stop();
    events_stop();
    transcode_stop();
    macro_vars_stop();
    named_values_stop();
    data_sets_stop();
    locks_stop();
    environment_stop();
    system_options_stop();
    pools_stop();
    messages_stop();
    trace_log_stop();
}

}  // namespace

const host_options& running_options() {
    static const host_options defaults;
    // Without a host, the options are default-constructed.
    return g_host ? g_host->options : defaults;
}
host_trace_flags& trace_flags() {
    static host_trace_flags unused;
    // Without a host, writes go to a discarded static.
    return g_host ? g_host->trace : unused;
}
int32_t session_encoding() { return g_host ? g_host->options.session_encoding : ENC_UTF8; }
const uint8_t* upcase_table() { return g_host ? g_host->upcase : nullptr; }
const uint8_t* lowcase_table() { return g_host ? g_host->lowcase : nullptr; }
void* task_context() { return g_host ? &g_host->task : nullptr; }
host_display* display_record() { return g_host ? &g_host->display : nullptr; }

}  // namespace detail

host_vector* host_start(const host_options& options) {
    using namespace detail;
    // Starting again first stops the running host, so each start begins fresh.
    if (g_host) host_stop();
    g_host = std::make_unique<host_records>();
    host_records& h = *g_host;
    h.options = options;
    // The tables follow options.session_encoding and are filled before the vector exposes them.
    fill_case_tables(h);
    h.locale.session_encoding = options.session_encoding;
    h.locale.multibyte = options.multibyte ? 1 : 0;
    h.locale.let_stand = options.let_stand ? 1 : 0;

    // The tables are cleared before any family serves into them.
    service_tables_reset();
    thread_states_renew();
    misuse_start();
    trace_log_start(options);
    messages_start();
    faults_start();
    hook_records_start();
    prompt_script_start();
    pools_start();
    environment_start();
    system_options_start();
    case_mapping_start();
    strings_start();
    transcode_start();
    clock_start();
    files_start();
    named_pipes_start();
    owned_folders_start();
    dates_start();
    display_start();
    formats_start();
    type_specs_start();
    streams_start();
    events_start();
    attention_start();
    threads_start();
    locks_start();
    named_values_start();
    data_sets_start();
    macro_vars_start();
    (void)load_refused_row_take();
    toolkit_start();
    modules_start();

    // The vector is filled only after every family has started, so the groups it points at are
    // already served.
    host_vector& v = h.vector;
    v.groups = service_groups();
    v.in_use = service_in_use();
    v.upcase_table = h.upcase;
    // A locale record is exposed only when options.locale_record is set, otherwise null.
    v.locale = options.locale_record ? &h.locale : nullptr;
    v.trace = &h.trace;
    v.toolkit = toolkit_object();
    v.task = &h.task;
    v.module_load_ctx = &h.load_ctx;
    v.display_chain = &h.display_chain;
    v.builtin_text_encoding = options.session_encoding;
    v.option_text_encoding = options.session_encoding;
    v.alternate_wide_encoding = options.alternate_wide_encoding;
    return &v;
}

void host_stop() {
    using namespace detail;
    // With no host, stopping does nothing.
    if (!g_host) return;
    stop_families();
    // The families release what they hold before the records go. After the reset, the vector's
    // pointers are gone and host() answers null.
    service_tables_reset();
    g_host.reset();
}

host_vector* host() { return detail::g_host ? &detail::g_host->vector : nullptr; }

}  // namespace standin
