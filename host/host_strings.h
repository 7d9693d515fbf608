// The host's string service: an object that works on texts in the session
// encoding. The host makes it on first use and keeps it for the session;
// later operations are appended to the table.
#pragma once
#include <cstdint>

struct host_string_service;
struct host_string_ops {
    // Measures a text of at most `bytes` bytes (a NUL ends it earlier):
    // its characters, and its byte length cut back to the end of its last
    // whole character, so a text cut inside a character comes back as the
    // part before that character. 0, or a status when a character inside
    // the text is invalid in the session encoding. Either out address may
    // be null.
    int32_t (*measure)(host_string_service* service, const char* text, int64_t bytes, int64_t* characters,
                       int64_t* byte_length, int32_t flags);
    // The bytes of the first `characters` characters of a text of at most
    // `bytes` bytes (all of it when it has fewer): 0, or a status as above.
    int32_t (*prefix_length)(host_string_service* service, const char* text, int64_t bytes, int64_t characters,
                             int64_t* byte_length, int32_t flags);
};
struct host_string_service {
    const host_string_ops* ops;
};
