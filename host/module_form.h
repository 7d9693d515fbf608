// The form every host module has: the image information record that
// mcn_main returns, its build-stamp block, and the module descriptor that
// names the module and its registration entry. The host reads these by
// layout, so every offset is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

struct module_descriptor {
    uint32_t signature;     // 0xFFFF0000
    uint32_t size_a;        // 1024
    uint32_t size_b;        // 1024
    char name[8];           // file name, eight lower-case characters, no terminator
    uint32_t zero;
    const void* register_entry;
    uint32_t kind;          // 1 service-vector module, 2 engine driver
    uint32_t level;         // 9683
    uint32_t module_word;   // differs between modules
    uint32_t tail;          // 15
};
static_assert(offsetof(module_descriptor, signature) == 0);
static_assert(offsetof(module_descriptor, size_a) == 4);
static_assert(offsetof(module_descriptor, size_b) == 8);
static_assert(offsetof(module_descriptor, name) == 12);
static_assert(offsetof(module_descriptor, zero) == 20);
static_assert(offsetof(module_descriptor, register_entry) == 24);
static_assert(offsetof(module_descriptor, kind) == 32);
static_assert(offsetof(module_descriptor, level) == 36);
static_assert(offsetof(module_descriptor, module_word) == 40);
static_assert(offsetof(module_descriptor, tail) == 44);
static_assert(sizeof(module_descriptor) == 48);

inline constexpr uint32_t MODULE_KIND_VECTOR = 1;
inline constexpr uint32_t MODULE_KIND_ENGINE = 2;
inline constexpr uint32_t MODULE_KIND_ENGINE_SERVICES = 3;  // DRAVELLO

// One cell of the build-stamp block: the address of a terminated text, or a number.
union stamp_cell {
    const char* text;
    uint64_t number;
};
static_assert(sizeof(stamp_cell) == 8);

inline constexpr int STAMP_CELLS = 26;
inline constexpr int STAMP_BYTES = STAMP_CELLS * 8;
static_assert(STAMP_BYTES == 208);

struct image_info {
    char marker[24];                  // "ZOR_Image_Information=" and two zero bytes
    uint32_t magic;                   // 0xB0BDEBED
    uint32_t eight;                   // 8
    char short_release[6];            // "d.dd", zero-padded
    char release_id[20];              // 16 characters, zero-padded
    char build_date[30];              // "Mmm dd yyyy", zero-padded
    const void* module_list_address;  // address of module_list below
    const char* notice;               // one terminated line
    char level[8];                    // three decimal digits, zero-padded
    const module_descriptor* module_list[2];  // the descriptor, then null
    stamp_cell stamp[STAMP_CELLS];
};
static_assert(offsetof(image_info, marker) == 0);
static_assert(offsetof(image_info, magic) == 24);
static_assert(offsetof(image_info, eight) == 28);
static_assert(offsetof(image_info, short_release) == 32);
static_assert(offsetof(image_info, release_id) == 38);
static_assert(offsetof(image_info, build_date) == 58);
static_assert(offsetof(image_info, module_list_address) == 88);
static_assert(offsetof(image_info, notice) == 96);
static_assert(offsetof(image_info, level) == 104);
static_assert(offsetof(image_info, module_list) == 112);
static_assert(offsetof(image_info, stamp) == 128);
static_assert(sizeof(image_info) == 336);

inline constexpr char IMAGE_MARKER[] = "ZOR_Image_Information=";
static_assert(sizeof(IMAGE_MARKER) - 1 == 22);
inline constexpr uint32_t IMAGE_MAGIC = 0xB0BDEBEDu;

// The two exports of every module.
using mcn_main_fn = const image_info* (*)(const struct host_vector* hv, void* cookie);
using qxstamp1_fn = int32_t (*)(void* buffer);
// Registration entry of a service-vector module (kind 1): the host's four arguments.
using vector_register_fn = int32_t (*)(void* a, void* b, void* c, void* d);
