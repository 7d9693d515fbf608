// Host services, called by (group, index) through the host_vector. The group
// of each family is fixed by the interface; the index inside its group is the
// host's choice and is fixed here once. Each service is named by a type that
// carries its group, index and signature, so the libraries' calls and the
// stand-in host's tables cannot disagree.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "host/host_files.h"
#include "host/host_formats.h"
#include "host/host_objects.h"
#include "host/host_vector.h"

template <int Group, int Index, typename Fn>
struct host_service {
    static constexpr int group = Group;
    static constexpr int index = Index;
    using fn = Fn;
};

// Sets the group's in-use byte and enters the service with the arguments
// unchanged; the result comes back unchanged. Threads of the host call at the
// same time, so the byte is marked atomically.
template <typename S, typename... Args>
inline auto host_call(const host_vector* hv, Args&&... args) {
    std::atomic_ref<uint8_t>(hv->in_use[S::group]).store(1, std::memory_order_relaxed);
    auto f = reinterpret_cast<typename S::fn>(hv->groups[S::group][S::index]);
    return f(std::forward<Args>(args)...);
}

using attention_routine = int32_t (*)();
struct host_string_service;

namespace svc {
// ---- group 0: trace, messages, environment, case, transcoding, modules,
// pools, locks, events and waits, attention, sleep, string service
// One line per call (the host adds the line end). In the host's formats %x,
// %X and %o always take a 64-bit unsigned argument (addresses: "%.*x" with
// 16); %d, %i and %u take an int unless l, ll, z or j is given.
using trace_printf = host_service<0, 0, void (*)(const char* format, ...)>;
// (count, then count pairs of (pointer, int32 length)); an integer travels as (&i32, 4).
using set_msg_params = host_service<0, 1, int32_t (*)(int32_t count, ...)>;
using put_msg = host_service<0, 2, int32_t (*)(int32_t set, int32_t number, ...)>;
using put_rc_message = host_service<0, 3, int32_t (*)(int32_t zero, int32_t status)>;
using get_msg_text = host_service<0, 4, int32_t (*)(int32_t set, int32_t number, char* buffer,
                                                     int32_t capacity, int32_t* length)>;
using msg_text_to_buffer = host_service<0, 5, int32_t (*)(char* buffer, int32_t capacity, int32_t set,
                                                           int32_t number)>;
using pool_create = host_service<0, 6, int32_t (*)(host_pool** pool, int32_t initial, int32_t extent,
                                                    int32_t kind, void* task)>;
using pool_destroy = host_service<0, 7, int32_t (*)(host_pool* pool)>;
using load_module = host_service<0, 8, int32_t (*)(void** handle, const char* name8, int32_t a, int32_t b,
                                                    int32_t c, void* load_ctx)>;
using module_entry = host_service<0, 9, int32_t (*)(void* handle, void** entry)>;
using bind_vector = host_service<0, 10, int32_t (*)(int32_t iface, const char* name8, int32_t version)>;
using unload_module = host_service<0, 11, int32_t (*)(void* handle, int32_t flags)>;
using register_vector = host_service<0, 12, int32_t (*)(int32_t iface, const void* block, void* cookie,
                                                         void* arg4)>;
// (iface, slot, c, d): enters that slot of the vector registered under iface
// with (c, d) and answers its 32-bit status sign-extended; HOST_ENOTFOUND
// for an interface nobody registered, HOST_EBADARG for slot 0 (the vector's
// forwarding hook) or a slot past its end.
using interface_call = host_service<0, 13, int64_t (*)(int32_t iface, int64_t b, int64_t c, int64_t d)>;
// 0 set (at most buffer_size bytes copied), X_ENOTSET, or another status.
using getenv = host_service<0, 14, int32_t (*)(const char* name, int32_t name_len, char* buffer,
                                                int32_t buffer_size, int32_t* value_len)>;
using upcase = host_service<0, 15, void (*)(char* buffer, int32_t length)>;
using lowcase = host_service<0, 16, void (*)(char* buffer, int32_t length)>;
// length: capacity in, output length out.
using transcode = host_service<0, 17, int32_t (*)(const void* src, int32_t src_len, int32_t src_enc,
                                                   void* dst, int32_t* length, int32_t dst_enc,
                                                   int32_t* status)>;
using event_init = host_service<0, 18, int32_t (*)(host_event_link* link, host_wait_area* area)>;
// index set to -1 by the caller; names the posted area on return.
using wtgwait = host_service<0, 19, int32_t (*)(int32_t* index, int32_t mode, int32_t count,
                                                 host_wait_area* const* areas)>;
using wtgclr = host_service<0, 20, int32_t (*)(host_wait_area* area)>;
using lock_acquire_slow = host_service<0, 21, void (*)(host_lock* lock)>;
using lock_release_slow = host_service<0, 22, void (*)(host_lock* lock)>;
using lock_node_new = host_service<0, 23, host_lock_node* (*)(host_lock* lock)>;
using lock_init = host_service<0, 24, void (*)(host_lock* lock)>;
using attention_install = host_service<0, 25, int32_t (*)(int32_t a, int32_t b, attention_routine routine)>;
using attention_disable = host_service<0, 26, int32_t (*)(int32_t a, int32_t b)>;
using sleep = host_service<0, 27, void (*)(int32_t milliseconds, int32_t a, int32_t b)>;
using yield = host_service<0, 28, void (*)()>;
// The calling thread's substitution text number `index` (from 1), as the
// last set_msg_params left it: its length, the text copied into buffer
// (cut to capacity - 1, NUL-terminated); -1 when there is none.
using get_msg_param = host_service<0, 29, int32_t (*)(int32_t index, char* buffer, int32_t capacity)>;
// The session's string service object (host/host_strings.h).
using string_service = host_service<0, 120, struct host_string_service* (*)()>;

// ---- group 1: clock, case-blind compare, attention removal
using clock_read = host_service<1, 0, void (*)(uint64_t* slot)>;
using clock_seconds = host_service<1, 1, double (*)(const uint64_t* earlier, const uint64_t* later)>;
using strnicmp = host_service<1, 2, int32_t (*)(const char* a, const char* b, int32_t n)>;
using attention_remove = host_service<1, 3, int32_t (*)(attention_routine routine)>;

// ---- group 4: multi-byte compare
using mbcs_equal_nocase = host_service<4, 0, int32_t (*)(const char* a, int32_t alen, const char* b,
                                                          int32_t blen)>;
using mbcs_compare_padded = host_service<4, 1, int32_t (*)(const char* a, int32_t alen, const char* b,
                                                            int32_t blen, int32_t flags)>;

// ---- group 39: formatting, messages, log and streams, named values, options
using log_printf = host_service<39, 0, void (*)(const char* format, ...)>;
using log_flush = host_service<39, 1, void (*)(void* task)>;
// A number through the host's w.d format, right-aligned in output_size
// bytes: 0, or a status when it cannot be written in the width.
using format_value = host_service<39, 360, int32_t (*)(int32_t width, int32_t decimals, const double* value,
                                                        char* output, int32_t output_size, void* task, int32_t mode)>;
// (pool, block, old size, new size, 0) → the grown block, contents kept; null on failure.
// A host system option read as a number: (name, name length, 0, 0, 0,
// &value, 0) -> 0 and the value; nonzero when it cannot be read.
using get_option_num = host_service<39, 980, int32_t (*)(const char* name, int32_t name_len, int32_t a, int32_t b,
                                                        int32_t c, double* value, int32_t d)>;
using pool_realloc = host_service<39, 2, void* (*)(host_pool* pool, void* block, int64_t old_size,
                                                    int64_t new_size, int32_t flags)>;
using named_value_set = host_service<39, 7, int32_t (*)(void* scope, int32_t mode, const char* name,
                                                         int32_t name_len, uint64_t value)>;
using named_value_get = host_service<39, 8, int32_t (*)(void* scope, int32_t mode, const char* name,
                                                         int32_t name_len, uint64_t* value, int32_t flags)>;
using snprintf = host_service<39, 17, int32_t (*)(char* buffer, int32_t size, const char* format, ...)>;
// (stream or null = the host log, "%s" or a class directive ("%1z" note,
// "%2z" warning, "%3z" error) and "%s", text); 0 or a status.
using stream_printf = host_service<39, 40, int32_t (*)(void* stream, const char* format, ...)>;
using stream_printf_alt = host_service<39, 41, int32_t (*)(void* stream, const char* format, ...)>;
// A text (class directive in front) that ends in the host's marker of eight 0x05 bytes.
using stream_write_marked = host_service<39, 42, int32_t (*)(void* stream, const char* text, int64_t length)>;
// Splits a format text into the blank-padded 32-byte name, width and
// decimals (-1 when absent); 0, or 1 when it cannot be parsed.
using parse_format_spec = host_service<39, 43, int32_t (*)(const host_format_text* spec, char* name32,
                                                            int16_t* width, int16_t* decimals)>;
// Kinds 70/73: out is a format_routine_info; kind 85: out is a void* that
// receives the function's handle. 0, or negative when not found.
using find_routine = host_service<39, 44, int32_t (*)(const char* name, int32_t name_len, int32_t kind,
                                                       void* task, void* out)>;
// A host system option's text, without terminator: (name, name length, 0,
// 0, 0, &pointer to the caller's area, &length (in: the area's capacity;
// out: the value's length), 0, task or null) → 0, X_OPTTRUNC when the value
// was cut to the area, HOST_ENOTFOUND for an option the host does not know.
using get_option_text = host_service<39, 920, int32_t (*)(const char* name, int32_t name_len, int32_t a, int32_t b,
                                                           int32_t c, char** area, int32_t* length, int32_t d,
                                                           void* task)>;
// The length n of a CHAR(n) or VARCHAR(n) type text, read from start on:
// digits, blanks and one closing parenthesis. 0 and n (1 to 32767), or
// nonzero when the text there is no such length.
using parse_type_spec = host_service<39, 940, int32_t (*)(const char* text, int32_t length, int32_t zero,
                                                           int32_t* start, int32_t* value)>;

// ---- group 39: files and named pipes (host/host_files.h)
// (&8-byte reference (all blanks: the host makes one up and writes it
// back), task, engine "DISK    ", path, path length, 0) → 0 or a status.
using fileref_assign = host_service<39, 480, int32_t (*)(char* ref8, void* task, const char* engine8,
                                                          const char* path, int32_t length, int32_t zero)>;
using file_open = host_service<39, 481, int32_t (*)(host_file** file, const char* ref8, void* task,
                                                     const host_file_attrs* attrs)>;
// (file, reference, task, item, 0, &area): item 4 writes the write unit (i32).
using file_info = host_service<39, 482, int32_t (*)(host_file* file, const char* ref8, void* task, int32_t item,
                                                     int32_t zero, void* area)>;
// 0, FILE_PARTIAL_WRITE when only the write unit was taken, or a status.
using file_write = host_service<39, 483, int32_t (*)(host_file* file, const void* bytes, int32_t count)>;
using file_close = host_service<39, 484, int32_t (*)(host_file* file)>;
using fileref_clear = host_service<39, 485, int32_t (*)(const char* ref8, void* task, int32_t zero, int32_t limit)>;
using fileref_delete = host_service<39, 486, int32_t (*)(const char* ref8, void* task, int32_t zero, int32_t limit)>;
// Named pipes: (path, open mode, pipe mode, instances, output buffer,
// input buffer, time-out ms, &pipe) → 0 or the error number.
using pipe_create = host_service<39, 490, int32_t (*)(const char* path, int32_t open_mode, int32_t pipe_mode,
                                                       int32_t instances, int32_t out_buffer, int32_t in_buffer,
                                                       int32_t timeout_ms, host_pipe* pipe)>;
// 0 connected, PIPE_ERR_CONNECTED, PIPE_ERR_LISTENING, or another error number.
using pipe_connect = host_service<39, 491, int32_t (*)(host_pipe pipe)>;
// Writes all bytes, waiting while the pipe is full; 0, or the error number
// (PIPE_ERR_NO_DATA once the reader has gone). *written counts what went.
using pipe_write = host_service<39, 492, int32_t (*)(host_pipe pipe, const void* bytes, int32_t count,
                                                      int32_t* written)>;
using pipe_flush = host_service<39, 493, int32_t (*)(host_pipe pipe)>;
using pipe_close = host_service<39, 494, int32_t (*)(host_pipe pipe)>;

// ---- groups 40 and 49: macro variables
using symtab_open = host_service<40, 0, void* (*)(void* task)>;
// negative = no value; the value is released with symtab_free_value.
using macro_get = host_service<40, 1, int32_t (*)(void* symtab, const char* name, int32_t name_len,
                                                   char** value, int32_t* value_len, int32_t flags,
                                                   void* msg_area)>;
using symtab_free_value = host_service<40, 2, void (*)(void* symtab, char* value)>;
using macro_get_num = host_service<40, 3, int32_t (*)(void* symtab, const char* name, int32_t name_len,
                                                       double* value, int32_t flags, void* msg_area)>;
using macro_set_text = host_service<49, 0, int32_t (*)(void* symtab, const char* name, int32_t name_len,
                                                        const char* text, int32_t text_len, int32_t flags,
                                                        void* msg_area)>;
using macro_set_num = host_service<49, 1, int32_t (*)(void* symtab, const char* name, int32_t name_len,
                                                       double value, int32_t flags, void* msg_area)>;

// ---- group 41: display
using display_active = host_service<41, 0, int32_t (*)()>;   // nonzero: an interactive display is active
using display_current = host_service<41, 1, void* (*)()>;    // the current display or null
using display_rc_message = host_service<41, 2, int32_t (*)(void* display, int32_t status)>;

// ---- group 47: host routine call
// Calls a function found by find_routine; its text result goes to result
// (capacity bytes) with its length. 0 or a status.
using call_routine = host_service<47, 40, int32_t (*)(void* handle, int32_t arg_count, const host_routine_arg* args,
                                                       char* result, int32_t capacity, int32_t* result_length)>;
using release_routine = host_service<47, 41, void (*)(void* handle)>;

// ---- group 164: date and time. Dates count days from 1960-01-01, times
// and datetimes seconds (from midnight, from 1960-01-01 00:00); a date the
// host cannot represent is the missing value (HOST_MISSING_BITS).
using mdy = host_service<164, 0, double (*)(int32_t month, int32_t day, int32_t year)>;
using dhms = host_service<164, 1, double (*)(double date, double hour, double minute, double seconds)>;
using hms = host_service<164, 2, double (*)(double hour, double minute, double seconds)>;
using datepart = host_service<164, 3, double (*)(double datetime)>;
using timepart = host_service<164, 4, double (*)(double datetime)>;
using date_check = host_service<164, 5, double (*)(double date)>;  // the date, or missing
// 0 and the parts, or 1 for a missing date.
using date_split = host_service<164, 6, int32_t (*)(double date, int32_t* year, int32_t* month, int32_t* day)>;
using hour = host_service<164, 7, double (*)(double time)>;
using minute = host_service<164, 8, double (*)(double time)>;
using second = host_service<164, 9, double (*)(double time)>;  // with its fraction
// Writes a value through a host format into exactly width bytes, right-aligned:
// 0, or a status (NUM_TOO_WIDE with the field filled with '*').
using double_to_text = host_service<164, 20, int32_t (*)(double value, int32_t width, int32_t decimals,
                                                          int32_t format, char* output)>;
// The handle of a host format named "TIME", "YYMMDD" or "YYMMDDn": 0, or HOST_ENOTFOUND.
using format_handle = host_service<164, 21, int32_t (*)(const char* name, int32_t name_len, int32_t* handle)>;

// ---- group 206: task abort
using abort_task = host_service<206, 0, void (*)(int32_t severity, int32_t status)>;
}  // namespace svc

// The host's missing value: the NaN with this bit pattern.
inline constexpr uint64_t HOST_MISSING_BITS = 0xFFFFD10000000000ull;

// The group through which the bound odbc_vector is reached: index s + 1 enters slot s.
inline constexpr int32_t ODBC_INTERFACE_NUMBER = 721373;
inline constexpr int ODBC_SERVICE_GROUP = ODBC_INTERFACE_NUMBER & 0xFFF;
static_assert(ODBC_SERVICE_GROUP == 477);
