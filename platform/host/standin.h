// The stand-in host: what the zor command and the tests use to run the
// system's modules. One host per process at a time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dravello.h"
#include "host/encodings.h"
#include "host/host_message_object.h"
#include "host/host_vector.h"

namespace standin {

struct host_options {
    std::string module_dir;                  // empty: ZOR_MODULE_PATH, else the program's folder
    int32_t session_encoding = ENC_UTF8;
    bool multibyte = false;                  // the locale record's multi-byte flag
    bool let_stand = false;                  // the locale record's let-stand flag
    bool locale_record = true;               // false: the host_vector carries no locale record
    bool echo_trace = false;                 // also write trace lines to stderr
    int32_t alternate_wide_encoding = 0;     // the host_vector's alternate wide encoding, 0 = none
    // Trace lines go to this stream instead of being kept for trace_take
    // (the caller opened it and closes it after host_stop).
    std::FILE* trace_stream = nullptr;
};

// Starts the host and returns its vector; host_stop releases everything.
host_vector* host_start(const host_options& options = {});
void host_stop();
host_vector* host();

// ---- trace and log -------------------------------------------------------
void trace_switch(int byte, bool on);
// The trace lines written since the last take, one per element.
std::vector<std::string> trace_take();
std::vector<std::string> log_take();  // log_printf lines and issued messages

// ---- DRAVELLO's call hooks ------------------------------------------------
// Every call of the stand-in DRAVELLO's hooks around a blocking ODBC call,
// with its arguments, in the order made (all threads).
struct hook_call {
    bool begin;          // the begin hook; false: the end hook
    int32_t kind;
    const void* vector;  // the dbms_vector
    const void* lock;    // the host_lock passed, or null
    bool operator==(const hook_call&) const = default;
};
std::vector<hook_call> hook_calls_take();

// ---- display ---------------------------------------------------------------
// The window handle at the end of the host's display chain (null at host
// start: no interactive window).
void display_window(void* handle);

// ---- clock ---------------------------------------------------------------
// Puts the host clock under the test's control: each reading answers the
// current time (nanoseconds) and then advances it by step_ns. clock_set
// moves it; clock_real gives the real clock back (also at host start).
void clock_manual(uint64_t start_ns, uint64_t step_ns = 0);
void clock_set(uint64_t now_ns);
void clock_real();
// Makes host_sleep return at once (a yield) and count the milliseconds it
// was asked for; off again at host start.
void sleep_virtual(bool on);
int64_t slept_milliseconds();  // asked of host_sleep since sleep_virtual(true)

// ---- dates ------------------------------------------------------------------
// The host's dates made of a year, month and day (host_mdy) since host
// start, over all threads: what a reader's memo of the last day spares.
int64_t dates_asked();

// ---- files and named pipes ---------------------------------------------------
int64_t files_open();          // host files opened and not yet closed
int64_t filerefs_assigned();   // file references still assigned
// The path here of a file path as the host's file services map it.
std::string host_file_path(const std::string& path);
// Where the named pipe of that name (\\.\pipe\NAME) lives while it
// exists, so a reader can open it; empty when no such pipe was created.
std::string pipe_fifo_path(const std::string& pipe_name);
int64_t pipes_open();          // pipes created and not yet closed
std::string pipe_folder_path();  // the private folder of the pipes

// ---- messages ------------------------------------------------------------
// The substitution texts set by the latest host_set_msg_params.
std::vector<std::string> message_params();
// The catalog text of a status with the current substitution texts filled in.
std::string status_message(int32_t status);
// Messages issued at once (host_put_rc_message, host_put_msg), in order.
std::vector<std::string> issued_messages_take();

// ---- bulk loads ----------------------------------------------------------
// A bulk loader of the stand-in (the bulk-copy service, the emulated
// Netezza and Synapse loads) that can tell which row its load refused
// records it: 0-based, in the order the rows were written into the load.
// The command that wrote the rows names that row's line; -1 when no row is
// known (the take forgets it).
void load_refused_row(int64_t row);
int64_t load_refused_row_take();

// ---- pools ---------------------------------------------------------------
// Fails the nth pool allocation of the calling thread from now (1 = the
// next one); 0 = never. Counted as allocations: every block asked of a host
// pool or a toolkit pool (reallocations included) and every creation of a
// host or toolkit pool; a failed host pool creation answers X_ENOMEM.
// Like every injected failure below, it is the calling thread's alone.
void fail_allocation(int64_t nth);
int64_t allocations_made();          // by the calling thread since host start, the failed one included
int64_t blocks_outstanding();        // over all pools
int64_t pools_outstanding();
// Frees of unknown blocks, frees with a wrong size, calls on unknown pools
// (each also reported on stderr).
int64_t pool_misuse_count();

// ---- toolkit objects and conversions ---------------------------------------
// Fails the nth creation of a toolkit object (event, thread, transcoder, NLS
// handle) made by the calling thread from now: the toolkit answers null.
void fail_object(int64_t nth);
int64_t objects_made();              // by the calling thread since host start
// The nth conversion of the calling thread from now (host_transcode or a
// transcoder's convert) answers status instead of converting.
void fail_conversion(int64_t nth, int32_t status);
int64_t conversions_made();

// ---- misuse ----------------------------------------------------------------
// Misuse of the host (frees into the wrong pool, a lock released that is not
// held or used without being initialised, a thread still running at host
// stop), each also reported on stderr. misuse_count counts since host start;
// misuse_total since the process started, so a test can see the misuse that
// its own host_stop found.
int64_t misuse_count();
int64_t misuse_total();

// ---- faults for tests ----------------------------------------------------
// Named faults: "load_module:<NAME>", "module_entry:<NAME>", "bind_vector",
// "register_vector", "pool_create", "dravello_entry", "dravello_setup",
// "dravello_dbms_init", "dravello_term",
// "find_routine:<NAME>" (the name upper case).
// The host service (or the stand-in DRAVELLO) answers the status given.
// Faults are cleared at host start.
void fault_set(const std::string& name, int32_t status);
void faults_clear();
int32_t fault_status(const std::string& name);  // 0 when not set

// ---- host system options -------------------------------------------------
// Numeric host system options seen by host_get_option_num; an option not
// set cannot be read. The host's own (DBFMTIGNORE) start at their defaults
// at host start and on clear.
void system_option_set(const std::string& name, double value);
// Text options (DEBUG, ...) seen by host_get_option_text; an option not
// set reads as empty.
void system_option_set(const std::string& name, const std::string& value);
void system_options_clear();

// ---- environment ---------------------------------------------------------
// Host-level environment values seen by host_getenv before the process's own.
void env_set(const std::string& name, const std::string& value);
void env_unset(const std::string& name);   // seen as not set even if the process has it
void env_clear();                          // drop all overrides

// ---- modules and engines -------------------------------------------------
int loaded_module_count();
// The latest module that could not be loaded since host start: its name,
// the file looked for and why it failed (for a user's message).
struct module_failure {
    std::string name, path, reason;
};
std::optional<module_failure> last_module_failure();
// Loads an engine driver by its eight-character name and calls its
// registration entry. Returns the registration status.
int32_t load_engine(const char* name8, bool without_odbc_layer, engine_load_request* request,
                    int32_t* status_word, void** module_handle);
// Calls the engine's shutdown slot and unloads the driver module.
int32_t shutdown_engine(dbms_vector* vector, void* module_handle);
// Reads the image information of a module file by loading it through the host.
struct image_summary {
    std::string module_name, short_release, release_id, build_date, level;
    uint32_t kind = 0;
};
int32_t module_image(const char* name8, image_summary* out);

// Binds a test's own service vector (header of 32 bytes, then the slots) to
// the group of the interface number, in place of whatever is bound there;
// unbind gives the group back. For scripted stand-ins of a module.
void bind_test_vector(int32_t iface, const void* block);
void unbind_test_vector(int32_t iface);
// Runs once, right after a module's vector is next bound to the group
// (before the module that bound it goes on): what decorates that vector is
// then in place before anything, a worker thread among them, asks it for a
// slot. Null forgets a hook not yet run.
void on_group_bound(int group, void (*hook)());

// ---- macro variables -----------------------------------------------------
// The task's macro variables, as host_macro_get sees them (names case-blind).
void macro_set(const std::string& name, const std::string& value);
bool macro_lookup(const std::string& name, std::string* value);
int64_t macro_values_outstanding();  // values handed out and not yet released
// The names the macro-variable services wrote since the last take (the
// driver's write-backs; not those of macro_set), upper-cased, first write
// first, each once.
std::vector<std::string> macro_written_take();

// ---- host objects --------------------------------------------------------
// Events, transcoders, NLS handles, threads and message objects handed out and not yet released.
int64_t objects_outstanding();
// Formatting-context buffers of the toolkit not yet given back.
int64_t fmt_buffers_outstanding();
// Texts put into a message object as its producers would: a byte text, or a
// UTF-16 text with its class; and what the object holds, as (class, UTF-8).
void message_object_add_text(host_message_object* mo, const std::string& bytes);
void message_object_add_text16(host_message_object* mo, const std::u16string& text16, int32_t cls);
std::vector<std::pair<int32_t, std::string>> message_object_texts(host_message_object* mo);

// ---- streams ---------------------------------------------------------------
// Each write to the host log through the stream services, in order, as the
// service that wrote it ("printf", "printf_alt", "marked") and the text as
// the log shows it (class directive rendered, marker dropped).
struct stream_write {
    std::string service;
    std::string text;
};
std::vector<stream_write> stream_writes_take();

// ---- formats -----------------------------------------------------------------
// Function handles of find_routine not yet released.
int64_t routine_handles_outstanding();

// ---- data sets -------------------------------------------------------------
// The host's data sets libref.member (names case-blind), as the stand-in
// DRAVELLO reads them. Cells of a numeric column are decimal texts; an empty
// text or "." is a missing value.
struct data_set_column {
    std::string name;
    bool numeric = false;
};
struct data_set {
    std::vector<data_set_column> columns;
    std::vector<std::vector<std::string>> rows;  // one cell per column
};
// Replaces a data set of the same name. false when a row has the wrong
// number of cells or a numeric cell is not a number.
bool data_set_define(const std::string& libref, const std::string& member, const data_set& rows);
void data_set_remove(const std::string& libref, const std::string& member);
int64_t data_sets_open();  // opened by DRAVELLO and not yet closed
// The size a host pool's block was allocated with, or -1.
int64_t block_size(const host_pool* pool, const void* block);

// ---- task ----------------------------------------------------------------
// The status of the latest host_abort_task since host start, 0 when none.
int32_t task_abort_status();

// ---- attention and waits -------------------------------------------------
// Raises the user's interrupt. Each thread is a task with its own attention
// routine; every thread that has one runs it inside a host wait of its own
// (wtgwait or a toolkit thread wait): at once if it waits, else at its next
// wait. Raised while no thread has a routine, it waits for the first one.
void raise_attention();
// An attention raised and not delivered (no wait ran a routine meanwhile)
// is withdrawn: it would cancel a later statement.
void withdraw_attention();
// Every host wait of the calling thread (wtgwait, and toolkit thread waits
// without a time-out of their own) gives up after this many milliseconds and
// answers TK_TIMEOUT with the index -1; -1 = no limit (the default).
void set_wait_limit(int32_t milliseconds);

// ---- the data-source prompt --------------------------------------------------
// Answers for the next prompt DRAVELLO shows, queued in order. outcome 0
// confirms (the given texts replace the fields' values, an absent one keeps
// what the field holds), 1 cancels, any other value is the status the
// dialog answers.
struct prompt_answers {
    int32_t outcome = 0;
    std::optional<std::string> data_source;
    std::optional<std::string> user;
    std::optional<std::string> password;
};
void prompt_script(const prompt_answers& answers);
size_t prompt_scripts_pending();
// Every prompt shown since the last take, as DRAVELLO was given it.
struct shown_field {
    std::string label, help, value;  // value: what the field held when shown ("XXXXXXX" for a hidden one)
    char kind = 0, echo = 0;
    std::vector<std::string> choices;
};
struct shown_prompt {
    std::string title;
    std::vector<shown_field> fields;  // by field block
};
std::vector<shown_prompt> prompts_shown_take();
// The text dialog reads from in_fd and writes to out_fd in place of the
// process's standard input; -1 gives the standard input back.
void prompt_terminal(int in_fd, int out_fd);

}  // namespace standin
