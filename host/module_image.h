// Builds a module's image information record at compile time from the
// build's own values, so both libraries carry one form without start-up code.
#pragma once
#include <cstring>

#include "host/build_stamp.h"
#include "host/module_form.h"

namespace module_image_detail {
template <size_t N>
constexpr void put_text(char (&dst)[N], const char* src) {
    size_t i = 0;
    for (; src[i] != 0 && i < N; ++i) dst[i] = src[i];
    for (; i < N; ++i) dst[i] = 0;
}
}  // namespace module_image_detail

// self is the record being built (its module list is pointed at from offset 88).
constexpr image_info make_image_info(const image_info* self, const module_descriptor* descriptor,
                                     const char* component_name) {
    using module_image_detail::put_text;
    image_info r{};
    put_text(r.marker, IMAGE_MARKER);
    r.magic = IMAGE_MAGIC;
    r.eight = 8;
    put_text(r.short_release, BUILD_SHORT_RELEASE);
    put_text(r.release_id, BUILD_RELEASE_ID);
    put_text(r.build_date, BUILD_DATE_TEXT);
    r.module_list_address = &self->module_list[0];
    r.notice = BUILD_NOTICE;
    put_text(r.level, BUILD_LEVEL);
    r.module_list[0] = descriptor;
    r.module_list[1] = nullptr;
    r.stamp[0].text = BUILD_TREE_RELEASE;
    r.stamp[1].text = BUILD_TREE_PATH;
    r.stamp[2].text = "";
    r.stamp[3].number = BUILD_TIME_SECONDS;
    r.stamp[4].text = component_name;
    r.stamp[5].text = BUILD_TOOL_TAG;
    r.stamp[6].text = BUILD_PRODUCT_GROUP;
    r.stamp[7].text = BUILD_TOOL_TEXT;
    r.stamp[8].text = "";
    r.stamp[9].text = "version";
    r.stamp[10].text = "::";
    r.stamp[11].text = "";
    r.stamp[12].text = "ZOR_VERSION_HOTFIX_NUMBER=                                       ";
    r.stamp[13].text = "";
    r.stamp[14].text = "ZOR_IMAGE_DESCRIPTION_TX=                                        ";
    r.stamp[15].text = BUILD_PLATFORM_CODE;
    r.stamp[16].text = BUILD_DATETIME_TEXT;
    for (int i = 17; i < STAMP_CELLS; ++i) r.stamp[i].number = 0;
    return r;
}

constexpr size_t const_strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
static_assert(const_strlen("ZOR_VERSION_HOTFIX_NUMBER=                                       ") == 65);
static_assert(const_strlen("ZOR_IMAGE_DESCRIPTION_TX=                                        ") == 65);
static_assert(const_strlen(BUILD_SHORT_RELEASE) == 4);
static_assert(const_strlen(BUILD_RELEASE_ID) == 16);
static_assert(const_strlen(BUILD_DATE_TEXT) == 11);
static_assert(const_strlen(BUILD_LEVEL) == 3);
static_assert(const_strlen(BUILD_TREE_RELEASE) == 18);
static_assert(const_strlen(BUILD_TREE_PATH) == 30);
static_assert(const_strlen(BUILD_TOOL_TAG) == 8);
static_assert(const_strlen(BUILD_PRODUCT_GROUP) == 3);
static_assert(const_strlen(BUILD_TOOL_TEXT) == 19);
static_assert(const_strlen(BUILD_PLATFORM_CODE) == 5);
static_assert(const_strlen(BUILD_DATETIME_TEXT) == 28);
