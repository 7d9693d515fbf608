/*
 * Reads environment settings through the host's getenv service into a fixed 8-byte buffer,
 * upper-cases the bytes copied, then answers prefix or exact-match questions on them.
 */
#include "engine/core/env_settings.h"

#include <algorithm>
#include <cstring>

#include "host/host_services.h"
#include "host/module_globals.h"

setting_value setting_read(const char* name) {
    const host_vector* hv = module_host();
    setting_value v;
    int32_t length = 0;
    if (host_call<svc::getenv>(hv, name, static_cast<int32_t>(std::strlen(name)), v.text, SETTING_BUFFER, &length) !=
        0)
        return v;
    v.set = true;
    v.length = std::max(length, 0);
    // The host may report a length beyond the buffer, so read is capped: a 12-byte value gives
    // length 12 and read 8.
    v.read = std::min(v.length, SETTING_BUFFER);
    if (v.read == 0) return v;
    if (hv->locale) {
        host_call<svc::upcase>(hv, v.text, v.read);
    } else {
        for (int32_t i = 0; i < v.read; ++i) v.text[i] = static_cast<char>(hv->upcase_table[static_cast<uint8_t>(v.text[i])]);
    }
    return v;
}

bool setting_begins_with(const char* name, const char* word) {
    const auto n = static_cast<int32_t>(std::strlen(word));
    const setting_value v = setting_read(name);
    return v.set && n <= v.read && std::memcmp(v.text, word, static_cast<size_t>(n)) == 0;
}

bool setting_equals(const char* name, const char* word) {
    const auto n = static_cast<int32_t>(std::strlen(word));
    const setting_value v = setting_read(name);
    // length == n rules out longer values sharing the prefix, such as YESNO against YES.
    return v.set && v.length == n && n <= v.read && std::memcmp(v.text, word, static_cast<size_t>(n)) == 0;
}
