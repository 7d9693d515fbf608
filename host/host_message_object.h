// Host message objects (collected messages of the toolkit and its
// extensions), the visitor record through which the host hands their texts
// out, and the toolkit's status service. The visitor is read by the host by
// layout.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"

struct msg_visitor;
struct host_message_object;

struct host_message_object_ops {
    int32_t (*holds_anything)(host_message_object* mo);  // nonzero when it holds a text
    // Hands every text to the visitor's entries, in order; a null visitor
    // only ends the visit. 0 or a status.
    int32_t (*visit)(host_message_object* mo, msg_visitor* visitor, uint32_t options);
    void (*reset)(host_message_object* mo);  // drops every text
    // Adds one message: the UTF-16 format (units long) filled from args, with
    // the level as its class.
    int32_t (*print)(host_message_object* mo, int32_t level, const uint16_t* format16, int32_t units,
                     va_list args);
    void (*release)(host_message_object* mo);
};
struct host_message_object {
    const host_message_object_ops* ops;
};
inline constexpr uint32_t MSG_VISIT_ALL = 0x20000;

// Creation block of a message object.
struct message_object_params {
    uint64_t reserved0[2];
    uint32_t kind;        // 0x10000
    uint32_t reserved1;
    uint64_t reserved2[3];
    void* pool;           // the pool of the caller's load
    uint64_t reserved3[4];
};
static_assert(offsetof(message_object_params, kind) == 16);
static_assert(offsetof(message_object_params, pool) == 48);
static_assert(sizeof(message_object_params) == 88);

inline constexpr uint32_t MSG_VISITOR_TAG = 0x6f76656e;
// Flag word of the visitor.
inline constexpr uint32_t MSGV_MARKED = 1;         // marked texts go through host_stream_write_marked
inline constexpr uint32_t MSGV_PRINTF_ALT = 4;     // host_stream_printf_alt instead of host_stream_printf
inline constexpr uint32_t MSGV_CLASS_DIRECTIVE = 8;  // a text's class prefix becomes the host's directive

struct msg_visitor {
    uint32_t tag;  // MSG_VISITOR_TAG
    uint32_t unset0;
    uint64_t unset1;
    int32_t (*noop_a)();
    int32_t (*noop_b)();
    uint64_t unset2[2];
    int32_t (*put_text)(msg_visitor* visitor, const char* bytes, int64_t length);
    int32_t (*put_text16)(msg_visitor* visitor, const uint16_t* text16, int64_t units, int32_t cls);
    uint64_t unset3[6];
    void* stream;                  // null: the host log
    host_transcoder* transcoder;   // UTF-16 -> the log's encoding, or null
    uint32_t flags;
    uint32_t unset4;
};
static_assert(offsetof(msg_visitor, tag) == 0);
static_assert(offsetof(msg_visitor, noop_a) == 16);
static_assert(offsetof(msg_visitor, noop_b) == 24);
static_assert(offsetof(msg_visitor, put_text) == 48);
static_assert(offsetof(msg_visitor, put_text16) == 56);
static_assert(offsetof(msg_visitor, stream) == 112);
static_assert(offsetof(msg_visitor, transcoder) == 120);
static_assert(offsetof(msg_visitor, flags) == 128);
static_assert(sizeof(msg_visitor) == 136);

struct host_status_service;
struct host_status_service_ops {
    // The message text of a status as UTF-16 (capacity in units), filled
    // from count pairs of (const char* text, int32_t length) in args; units =
    // the full length. 0, or TC_TOOSMALL with the text cut to the capacity.
    int32_t (*status_text)(host_status_service* svc, int32_t status, uint16_t* out16, int32_t capacity,
                           int32_t* units, int32_t count, va_list args);
    // Hands the collected messages of the object to the host log (mode 1).
    int32_t (*take_messages)(host_status_service* svc, host_message_object* mo, int32_t mode);
};
struct host_status_service {
    const host_status_service_ops* ops;
};
