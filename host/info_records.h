// Records of the host's information requests: the library information
// record the host reads by layout, the requests that lead to a library or a
// member, and the answer of an information request by type.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"

struct conn_block;

inline constexpr int LIBINFO_MAX_PAIRS = 4;
inline constexpr int LIBINFO_TEXT_AREA = 4096;
inline constexpr int LIBINFO_FIXED_BYTES = 4256;  // the record less its title

struct libinfo_pair {
    const char* label;
    int32_t label_length;
    const char* value;
    int32_t value_length;
};
static_assert(sizeof(libinfo_pair) == 32);

struct libinfo {
    uint8_t host_area[8];  // not set by the driver
    const char* title;
    int32_t title_length;
    int32_t pair_count;
    int32_t pair_count_again;
    uint8_t reserved28[4];
    libinfo_pair pairs[LIBINFO_MAX_PAIRS];
    // From here: the title text, then the LIBINFO_TEXT_AREA-byte text area.
    char texts[1];
};
static_assert(offsetof(libinfo, title) == 8);
static_assert(offsetof(libinfo, title_length) == 16);
static_assert(offsetof(libinfo, pair_count) == 20);
static_assert(offsetof(libinfo, pair_count_again) == 24);
static_assert(offsetof(libinfo, pairs) == 32);
static_assert(offsetof(libinfo, texts) == 160);

// The host's request for a library's information or connection string.
struct library_request {
    conn_block* conn;
    char libref[8];  // blank-padded
};
static_assert(offsetof(library_request, libref) == 8);

// The host's request for a member's information.
struct member_request {
    conn_block* conn;
    host_pool* pool;  // the record is allocated from and released to it
    const char* member_name;
    int32_t member_name_length;
};

inline constexpr int EXPORT_BLOCK_BYTES = 5120;
inline constexpr int EXPORT_GENERIC_BYTES = 1024;
inline constexpr int EXPORT_INNER_AT = 1024;
inline constexpr int EXPORT_FULL_AT = 3072;
inline constexpr int EXPORT_WIDE_BYTES = 2048;

struct info_answer {
    int32_t inner_length;  // UTF-16 units
    uint8_t pad4[4];
    char16_t* inner_text;
    int32_t generic_length;
    uint8_t pad20[4];
    char* block;           // EXPORT_BLOCK_BYTES; the generic part at 0
    int32_t full_length;   // UTF-16 units
    uint8_t pad36[4];
    char16_t* full_text;
};
static_assert(offsetof(info_answer, inner_text) == 8);
static_assert(offsetof(info_answer, generic_length) == 16);
static_assert(offsetof(info_answer, block) == 24);
static_assert(offsetof(info_answer, full_length) == 32);
static_assert(offsetof(info_answer, full_text) == 40);
static_assert(sizeof(info_answer) == 48);

// DRAVELLO's own answers (information types 11 and 4) fill the generic part
// only: a block of EXPORT_BLOCK_BYTES holding the text, terminated, with
// its length in generic_length; the two UTF-16 texts stay null. The block
// comes from the engine pool for type 11 and from the library's pool for
// type 4; the host frees it there.

// The library information record by the host's request, and its release
// (driver operations of the dbms_vector).
struct dbms_vector;
inline constexpr int SLOT_DULIBINFO = 561;
inline constexpr int SLOT_DUFREEINFO = 562;
using dulibinfo_fn = int32_t (*)(dbms_vector* vector, library_request* request, libinfo** record);
using dufreeinfo_fn = int32_t (*)(dbms_vector* vector, libinfo* record);
