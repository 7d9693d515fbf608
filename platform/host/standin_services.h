// Services of the stand-in host's own test-control group 500, which the
// system's libraries never call: the stand-in DRAVELLO reads the faults a
// test has set and reports the calls of its hooks through them.
#pragma once
#include <cstdint>

#include "host/dravello_prompt.h"
#include "host/host_services.h"

// The answers of a scripted data-source prompt (service 500/220).
struct standin_prompt_answers {
    int32_t outcome;  // PROMPT_CONFIRMED, PROMPT_CANCELLED or a status
    int32_t given[PROMPT_FIELD_COUNT];  // by field block; 0 keeps the field's value
    const char* text[PROMPT_FIELD_COUNT];
    int32_t length[PROMPT_FIELD_COUNT];
};

namespace svc {
// The status a test has set for the named fault ("dravello_entry", ...), 0 when none.
using standin_fault_status = host_service<500, 0, int32_t (*)(const char* name)>;

// The host's data sets, as the stand-in DRAVELLO reads them. An open data
// set is a fixed copy: a later change of the data set does not reach it.
// 0, HOST_ENOTFOUND (no such data set) or HOST_EBADARG.
using standin_data_set_open = host_service<500, 80, int32_t (*)(const char* libref, int32_t libref_len,
                                                                const char* member, int32_t member_len,
                                                                void** handle)>;
using standin_data_set_shape = host_service<500, 81, int32_t (*)(void* handle, int64_t* rows, int32_t* columns)>;
// A column's name (not terminated) and whether it is numeric.
using standin_data_set_column = host_service<500, 82, int32_t (*)(void* handle, int32_t column, const char** name,
                                                                  int32_t* name_len, int32_t* numeric)>;
// One cell: the text of a character column (valid until the close), or the
// number of a numeric one; missing is 1 for a missing number.
using standin_data_set_cell = host_service<500, 83, int32_t (*)(void* handle, int64_t row, int32_t column,
                                                                const char** text, int32_t* text_len,
                                                                double* number, int32_t* missing)>;
using standin_data_set_close = host_service<500, 84, int32_t (*)(void* handle)>;
// The size a host pool's block was allocated with, or -1 when the pool did
// not hand it out.
using standin_block_size = host_service<500, 85, int64_t (*)(host_pool* pool, const void* block)>;
// One call of DRAVELLO's hooks around a blocking ODBC call: which hook
// (STANDIN_HOOK_BEGIN or STANDIN_HOOK_END) and the three arguments it got.
using standin_hook_record = host_service<500, 100, void (*)(int32_t which, int32_t kind, const void* vector,
                                                            const void* lock)>;
// The data-source prompt as DRAVELLO shows it: records the dialog, and
// answers 0 with a test's scripted answers (taken from its queue) or
// HOST_ENOTFOUND when none is queued. The texts stay valid until the next call.
using standin_prompt_script = host_service<500, 220, int32_t (*)(const prompt_title* title, const prompt_record* record,
                                                                 int32_t field_count, standin_prompt_answers* answers)>;
// The terminal a test put in place of the standard input (input and output
// descriptors): 0, or HOST_ENOTFOUND when the process's own is used.
using standin_prompt_terminal = host_service<500, 221, int32_t (*)(int32_t* in_fd, int32_t* out_fd)>;
// DRAVELLO's work folder, a folder of this process (owned_folders.h): 0 with
// its path (terminated) in buffer and its length; HOST_EBADARG when it does
// not fit, HOST_EREFUSED when it cannot be made.
using standin_work_folder_make = host_service<500, 230, int32_t (*)(char* buffer, int32_t size, int32_t* length)>;
// The folder goes when it is empty (0), else it stays, marked as holding
// files kept on request.
using standin_work_folder_release = host_service<500, 231, int32_t (*)(const char* folder)>;
}  // namespace svc

inline constexpr int32_t STANDIN_HOOK_BEGIN = 1;
inline constexpr int32_t STANDIN_HOOK_END = 2;
