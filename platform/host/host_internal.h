// What the families of the stand-in host share among themselves: the
// service tables, the running host's options and records, and the start and
// stop of each family. Not seen by the system's libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "platform/host/standin.h"

namespace standin::detail {

// ---- service tables (service_table.cpp) ----------------------------------
void service_tables_reset();
void* const* const* service_groups();
uint8_t* service_in_use();
void service_set(int group, int index, void* fn);
// Points a group at a table of another owner (a bound vector); unbind gives
// the group its own table back.
void group_bind(int group, void* const* table);
// The hook on_group_bound left for the group, run once.
void run_group_hook(int group);
void group_unbind(int group);
bool group_bound_to(int group, void* const* table);

// Serves service S; the function's type must match the service's signature.
template <typename S>
void serve(typename S::fn fn) {
    service_set(S::group, S::index, reinterpret_cast<void*>(fn));
}

// ---- the running host (host_vector_setup.cpp) ----------------------------
const host_options& running_options();
host_trace_flags& trace_flags();
int32_t session_encoding();
const uint8_t* upcase_table();
const uint8_t* lowcase_table();
void* task_context();
host_display* display_record();  // the last link of the display chain

// ---- families: each serves its services at start and releases what it
// holds at stop ------------------------------------------------------------
void system_options_start();
void system_options_stop();
void trace_log_start(const host_options& options);
void trace_log_stop();
void messages_start();
void messages_stop();
void pools_start();
void pools_stop();
void modules_start();
void modules_stop();
void environment_start();
void environment_stop();
void case_mapping_start();
void strings_start();
void transcode_start();
void transcode_stop();
void clock_start();
void files_start();
void files_stop();
void named_pipes_start();
void named_pipes_stop();
// DRAVELLO's work folder, made and released for it (owned_folders.h).
void owned_folders_start();
// True when a reader has opened a pipe that the calling thread created and
// has not connected yet; the pipe is then connected (its next connect
// answers "connected"), as a client may connect before the server's connect.
bool pipe_reader_arrived();
void events_start();
void events_stop();
void threads_start();
void threads_stop();
void locks_start();
void locks_stop();
void attention_start();
void named_values_start();
void named_values_stop();
void macro_vars_start();
void macro_vars_stop();
void toolkit_start();
void toolkit_stop();
host_toolkit* toolkit_object();
void faults_start();
void misuse_start();
void hook_records_start();
void prompt_script_start();
// The terminal a text dialog would ask on when no scripted answers wait (a
// test's terminal, else the standard input when it is one): its output, or
// -1. The host's display is that terminal.
int dialog_output_fd();
void dates_start();
void date_formats_start();  // called by dates_start
void number_format_start();  // called by dates_start
void display_start();
void data_sets_start();
void data_sets_stop();
void formats_start();
void formats_stop();
void type_specs_start();
void streams_start();
void streams_stop();

// ---- shared helpers ------------------------------------------------------
// The handle the value writer gives a format name (upper case), 0 for none.
int32_t writer_format_handle(const std::string& upper_name);
// Reports a caller's misuse of the host on stderr and counts it.
void misuse_report(const char* what, const void* where);
// A line for the host log (also what an issued message writes).
void log_line(const std::string& line);
// Writes out what the host log holds back (the echo stream).
void log_flush_now();
// The catalog text of a status with these substitution values filled in.
std::string status_text_with(int32_t status, const std::vector<std::string>& values);
// The value an environment look-up sees: overrides first, then the process.
bool environment_lookup(const std::string& name, std::string* value);

}  // namespace standin::detail
