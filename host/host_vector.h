// The host's service vector and the records it links to. Words 0 and 1 are
// fixed by the calling convention; the positions of the other links are the
// host's choice, fixed here once for both libraries and the stand-in.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_toolkit;

// Number of service groups the host's group table holds (the highest group
// used is 478).
inline constexpr int HOST_GROUP_COUNT = 512;

struct host_locale_record {
    int32_t session_encoding;  // 20 = UTF-8
    uint8_t multibyte;         // > 0 in a multi-byte session
    uint8_t let_stand;         // an untranscodable text may stand unchanged
    uint8_t reserved[2];
};
static_assert(offsetof(host_locale_record, session_encoding) == 0);
static_assert(offsetof(host_locale_record, multibyte) == 4);
static_assert(offsetof(host_locale_record, let_stand) == 5);
static_assert(sizeof(host_locale_record) == 8);

// Trace switch bytes; nonzero = on. Filled by the host, never written by the
// libraries.
struct host_trace_flags {
    uint8_t bytes[128];
};
inline constexpr int TRACE_ODBC_CALLS = 3;
inline constexpr int TRACE_DRIVER = 55;
inline constexpr int TRACE_FINE_TIMING = 78;
inline constexpr int TRACE_QUIET_REPEATS = 79;
inline constexpr int TRACE_STATEMENT_LOG = 81;
inline constexpr int TRACE_STATEMENT_LOG_BRIEF = 86;
inline constexpr int TRACE_STATEMENT_LOG_SUPPRESS = 87;
inline constexpr int TRACE_TIMING_LINES = 96;
inline constexpr int TRACE_BULKLOAD_TIMING = 97;
static_assert(sizeof(host_trace_flags) == 128);

// The display chain that leads to the window handle; any link may be null.
struct host_display {
    void* window_handle;
};
struct host_display_chain {
    const host_display* display;
};

struct host_vector {
    void* const* const* groups;        // entry g: group g's operation table
    uint8_t* in_use;                   // one byte per group
    const uint8_t* upcase_table;       // 256 entries, indexed by byte value
    const host_locale_record* locale;  // may be null
    const host_trace_flags* trace;
    host_toolkit* toolkit;
    void* task;                        // current task context
    void* module_load_ctx;             // last argument of host_load_module
    const host_display_chain* display_chain;  // may be null
    int32_t builtin_text_encoding;     // encoding of the libraries' built-in texts
    int32_t option_text_encoding;      // encoding of option values as parsed
    int32_t alternate_wide_encoding;   // 0 = none
    int32_t reserved;
};
static_assert(offsetof(host_vector, groups) == 0);
static_assert(offsetof(host_vector, in_use) == 8);
static_assert(offsetof(host_vector, upcase_table) == 16);
static_assert(offsetof(host_vector, locale) == 24);
static_assert(offsetof(host_vector, trace) == 32);
static_assert(offsetof(host_vector, toolkit) == 40);
static_assert(offsetof(host_vector, task) == 48);
static_assert(offsetof(host_vector, module_load_ctx) == 56);
static_assert(offsetof(host_vector, display_chain) == 64);
static_assert(offsetof(host_vector, builtin_text_encoding) == 72);
static_assert(sizeof(host_vector) == 88);

inline bool host_trace_on(const host_vector* hv, int which) {
    return hv && hv->trace && hv->trace->bytes[which] != 0;
}
inline bool host_session_multibyte(const host_vector* hv) {
    return hv && hv->locale && hv->locale->multibyte > 0;
}
inline bool host_session_utf8(const host_vector* hv) {
    return hv && hv->locale && hv->locale->session_encoding == 20;
}
