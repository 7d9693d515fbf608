// Pool-owned copies of texts and environment values.
#include "engine/text/pool_text.h"

#include <cstring>

#include "engine/text/text16.h"
#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

int32_t pool_strndup_replace(toolkit_pool* pool, char** slot, int64_t* len, const char* text, int64_t n) {
    if (!text) {
        if (*slot) pool->ops->free(pool, *slot);
        *slot = nullptr;
        if (len) *len = 0;
        return 0;
    }
    if (n < 0) n = 0;
    char* copy = static_cast<char*>(pool->ops->allocate(pool, n + 1, TKPOOL_ZERO));
    if (!copy) return TK_ENOMEM;
    std::memcpy(copy, text, static_cast<size_t>(n));
    copy[n] = 0;
    if (*slot) pool->ops->free(pool, *slot);
    *slot = copy;
    if (len) *len = n;
    return 0;
}

int32_t getenv_utf16(const uint16_t* name16, toolkit_pool* pool, uint16_t** out, int64_t* units) {
    *out = nullptr;
    if (units) *units = 0;
    const int64_t name_units = text16_length(name16);
    if (name_units == 0 || name_units > ENV_NAME_MAX_UNITS) return TXT_EBADNAME;
    host_toolkit* tk = module_state().toolkit;
    if (!tk) return X_ENOSUP;

    constexpr char k_prefix[] = "OSENV.";
    constexpr int64_t PREFIX_UNITS = sizeof k_prefix - 1;
    uint16_t look_up[PREFIX_UNITS + ENV_NAME_MAX_UNITS + 1];
    for (int64_t i = 0; i < PREFIX_UNITS; ++i) look_up[i] = static_cast<uint16_t>(k_prefix[i]);
    std::memcpy(look_up + PREFIX_UNITS, name16, static_cast<size_t>(name_units) * 2);
    look_up[PREFIX_UNITS + name_units] = 0;
    const auto look_up_units = static_cast<int32_t>(PREFIX_UNITS + name_units);

    int64_t bytes = 0;
    int32_t rc = tk->ops->option_get(tk, look_up, look_up_units, 4, nullptr, &bytes);
    uint16_t* block = nullptr;
    if (rc == TK_OPTION_NOFIT || (rc == 0 && bytes > 0)) {
        block = static_cast<uint16_t*>(pool->ops->allocate(pool, bytes + 2, TKPOOL_ZERO));
        rc = block ? tk->ops->option_get(tk, look_up, look_up_units, 4, block, &bytes) : TK_ENOMEM;
    } else if (rc == 0) {
        // Set to an empty value: a text of its NUL alone.
        block = static_cast<uint16_t*>(pool->ops->allocate(pool, 2, TKPOOL_ZERO));
        if (!block) rc = TK_ENOMEM;
    }
    if (rc != 0) {
        if (block) pool->ops->free(pool, block);
        return rc;
    }
    block[bytes / 2] = 0;
    *out = block;
    if (units) *units = bytes / 2;
    return 0;
}
