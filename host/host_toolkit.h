// The host toolkit object: events, threads, pools, transcoders, option look-up
// by UTF-16 name. Later operations are appended to the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_extensions.h"
#include "host/host_message_object.h"
#include "host/host_nls.h"
#include "host/host_objects.h"
#include "host/host_wait_object.h"

// A request to the object of the current context: one 32-bit code, the
// rest zero.
struct context_request {
    int32_t code;
    int32_t unset0;
    int64_t unset[3];
};
static_assert(offsetof(context_request, code) == 0);
static_assert(sizeof(context_request) == 32);
// Bring the host log up to date now, so that lines handed to it (a sign-in's
// instructions) reach the user before the operation ends.
inline constexpr int32_t CONTEXT_FLUSH_LOG = 6000;

struct host_context_object;
struct host_context_object_ops {
    int32_t (*request)(host_context_object* cx, const context_request* req);
};
struct host_context_object {
    const host_context_object_ops* ops;
};

struct host_toolkit;
struct host_toolkit_ops {
    host_event* (*create_event)(host_toolkit* tk, host_event_desc* desc);
    host_thread* (*create_thread)(host_toolkit* tk, host_thread_params* params);
    toolkit_pool* (*create_pool)(host_toolkit* tk, void* params, int32_t reserved, const char* name);
    // NLS service.
    host_transcoder* (*nls_create_transcoder)(host_toolkit* tk, int32_t from_enc, int32_t to_enc);
    int32_t (*nls_check_pair)(host_toolkit* tk, int32_t session_enc, int32_t other_enc);  // 1 accepted
    int32_t (*nls_encoding_facts)(host_toolkit* tk, int32_t enc, int32_t* char_width, int32_t* kind);
    int32_t (*nls_default_session_encoding)(host_toolkit* tk);
    // Option look-up by UTF-16 name; "OSENV." + a name reads the environment.
    // 0 (value copied, length in bytes), 0x803FC268 (does not fit; needed
    // length reported) or another status.
    int32_t (*option_get)(host_toolkit* tk, const uint16_t* name, int32_t units, int32_t kind,
                          void* buffer, int64_t* byte_length);
    int32_t (*make_guid)(host_toolkit* tk, uint8_t guid[16]);
    host_nls_service* (*nls_service)(host_toolkit* tk);  // null: the toolkit has no NLS service
    // The wait object for these events, or null; the default one, or null.
    host_wait_object* (*wait_object_for)(host_toolkit* tk, int32_t count, host_event* const* events,
                                         int32_t reserved);
    host_wait_object* (*default_wait_object)(host_toolkit* tk);
    // Borrows a formatting-context buffer of that many bytes (null when none
    // can be had); fmt_end gives it back.
    void* (*fmt_begin)(host_toolkit* tk, int64_t bytes);
    void (*fmt_end)(host_toolkit* tk, void* buffer);
    host_status_service* (*status_service)(host_toolkit* tk);
    host_message_object* (*create_message_object)(host_toolkit* tk, const message_object_params* params,
                                                  int32_t reserved, const char* name);
    // NLS service: the handle of an encoding, or null.
    host_nls_handle* (*nls_get_handle)(host_toolkit* tk, int32_t enc);
    // The extension of that UTF-16 name (host/host_extensions.h), or null;
    // released through its own table.
    host_extension* (*load_extension)(host_toolkit* tk, const uint16_t* name, int32_t units,
                                      host_status_service* svc);
    // The object of the host thread's current context (never released).
    host_context_object* (*current_context)(host_toolkit* tk);
};
struct host_toolkit {
    const host_toolkit_ops* ops;
};

inline constexpr int32_t TK_OPTION_NOFIT = static_cast<int32_t>(0x803FC268u);
