// Option-table records shared with DRAVELLO's parser, which reads and
// writes them by layout: one entry per option, its value, the counted text
// slots, and the pair that holds one level's tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"

struct counted_text {
    int32_t length;    // an integer option keeps its integer here
    int32_t capacity;
    char* text;        // NUL-terminated
    host_pool* owner;  // pool that owns the text, or null
};
static_assert(offsetof(counted_text, length) == 0);
static_assert(offsetof(counted_text, capacity) == 4);
static_assert(offsetof(counted_text, text) == 8);
static_assert(offsetof(counted_text, owner) == 16);
static_assert(sizeof(counted_text) == 24);

struct optvalue {
    counted_text value;       // as given
    counted_text dbms_copy;   // the value in the DBMS encoding
    uint8_t parser_area[48];  // DRAVELLO's parser's own part
    void* last;               // null when the record is made
};
static_assert(offsetof(optvalue, value) == 0);
static_assert(offsetof(optvalue, dbms_copy) == 24);
static_assert(offsetof(optvalue, parser_area) == 48);
static_assert(offsetof(optvalue, last) == 96);
static_assert(sizeof(optvalue) == 104);

inline constexpr int OPT_MAX_NAMES = 5;
inline constexpr int OPT_MAX_KEYWORDS = 20;  // room in the record; tables use up to 7

struct optentry {
    int16_t name_count;  // 0 for an unnamed entry
    uint8_t pad2[6];
    const char* names[OPT_MAX_NAMES];  // primary first; upper case
    uint8_t parser_area48[8];
    uint8_t parser_mark56;  // cleared when a data-set table is built
    uint8_t pad57[3];
    uint32_t flags;
    int32_t value_type;
    uint8_t present;
    uint8_t given;
    int16_t default_mark;
    optvalue* value;
    int16_t keyword_count;
    uint8_t pad82[6];
    const char* keywords[OPT_MAX_KEYWORDS];
    int32_t credential;
    int32_t msg[3];
};
static_assert(offsetof(optentry, name_count) == 0);
static_assert(offsetof(optentry, names) == 8);
static_assert(offsetof(optentry, parser_mark56) == 56);
static_assert(offsetof(optentry, flags) == 60);
static_assert(offsetof(optentry, value_type) == 64);
static_assert(offsetof(optentry, present) == 68);
static_assert(offsetof(optentry, given) == 69);
static_assert(offsetof(optentry, default_mark) == 70);
static_assert(offsetof(optentry, value) == 72);
static_assert(offsetof(optentry, keyword_count) == 80);
static_assert(offsetof(optentry, keywords) == 88);
static_assert(offsetof(optentry, credential) == 248);
static_assert(offsetof(optentry, msg) == 252);
static_assert(sizeof(optentry) == 264);

// Entry flags.
inline constexpr uint32_t OPTF_KEYWORDS = 0x40;  // the value must be one of the keywords
inline constexpr uint32_t OPTF_SECRET = 0x20;    // the value holds or may hold a secret
inline constexpr int32_t OPT_CREDENTIAL = 4;

// Value types.
inline constexpr int32_t OPTT_TEXT = 2;
inline constexpr int32_t OPTT_TEXT_PRIVATE = 3;  // user ids, passwords, connect strings, paths
inline constexpr int32_t OPTT_NUMBER = 4;
inline constexpr int32_t OPTT_YESNO = -1;
inline constexpr int32_t OPTT_INTEGER = -2;

inline bool opt_is_text(int32_t type) { return type == OPTT_TEXT || type == OPTT_TEXT_PRIVATE || type == OPTT_YESNO; }

struct optpair {
    optentry* driver_table;
    optentry* dravello_table;
    host_pool* pool;
    int32_t dravello_count;
    uint8_t reserved28[16];
    int32_t driver_count;
};
static_assert(offsetof(optpair, driver_table) == 0);
static_assert(offsetof(optpair, dravello_table) == 8);
static_assert(offsetof(optpair, pool) == 16);
static_assert(offsetof(optpair, driver_count) == 44);
static_assert(sizeof(optpair) == 48);

inline constexpr int LIBNAME_OPTION_COUNT = 79;
inline constexpr int DATASET_OPTION_COUNT = 61;

inline constexpr char SECRET_MASK[] = "XXXXXXX";
