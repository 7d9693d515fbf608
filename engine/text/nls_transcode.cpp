// Session encoding <-> UTF-16 through the toolkit's standard transcoders.
// A destination found too small is grown once to the size the transcoder
// reports and converted again.
#include "engine/text/nls_transcode.h"

#include <cstring>

#include "engine/text/nls_access.h"
#include "host/status_codes.h"

namespace {

// The first standard transcoder the NLS service has among the roles, in order.
template <size_t N>
host_transcoder* standard_transcoder(const nls_transcoder_role (&roles)[N]) {
    // Null when there is no NLS service or no role in the list yields a transcoder.
    host_nls_service* nls = toolkit_nls();
    if (!nls) return nullptr;
    for (nls_transcoder_role role : roles)
        if (host_transcoder* tc = nls->ops->standard_transcoder(nls, role)) return tc;
    return nullptr;
}

host_transcoder* to_utf16() {
    static constexpr nls_transcoder_role k_roles[] = {NLS_TC_TO_UTF16_PREFERRED, NLS_TC_TO_UTF16_DEFAULT};
    return standard_transcoder(k_roles);
}

host_transcoder* from_utf16() {
    static constexpr nls_transcoder_role k_roles[] = {NLS_TC_FROM_UTF16_PREFERRED, NLS_TC_FROM_UTF16_SECOND,
                                                      NLS_TC_FROM_UTF16_THIRD};
    return standard_transcoder(k_roles);
}

// One conversion; a too-small destination reports the full size in needed.
int32_t convert(host_transcoder* tc, const void* src, int64_t src_bytes, void* dst, int64_t capacity,
                int64_t* out_bytes, int64_t* needed) {
    transcode_status status{};
    status.flags = 2;
    *out_bytes = 0;
    // needed is set only for TC_TOOSMALL with a positive size reported in status. Otherwise it is
    // 0.
    const int32_t rc = tc->ops->convert(tc, src, src_bytes, dst, capacity, out_bytes, &status);
    *needed = rc == TC_TOOSMALL && status.needed_bytes > 0 ? status.needed_bytes : 0;
    return rc;
}

}  // namespace

// Probes with capacity 0 to learn the size. On TC_TOOSMALL it allocates a zeroed block and
// converts again. When the probe does not report too small, *out keeps the caller's pointer.
int32_t nls_to_utf16_alloc(toolkit_pool* pool, uint16_t** out, int64_t* units, const char* src, int64_t src_bytes) {
    if (units) *units = 0;
    // An empty source returns 0 with units 0 and *out untouched.
    if (src_bytes <= 0) return 0;
    host_transcoder* tc = to_utf16();
    if (!tc) return TXT_NONLS;
    int64_t bytes = 0, needed = 0;
    int32_t rc = convert(tc, src, src_bytes, *out, 0, &bytes, &needed);
    uint16_t* block = nullptr;
    if (rc == TC_TOOSMALL) {
        // The 2 extra bytes hold the terminating unit written at bytes / 2.
        block = static_cast<uint16_t*>(pool->ops->allocate(pool, needed + 2, TKPOOL_ZERO));
        if (!block) return TK_ENOMEM;
        rc = convert(tc, src, src_bytes, block, needed, &bytes, &needed);
    }
    if (rc != 0) {
        // A copy that did not convert whole is not handed out.
        if (block) pool->ops->free(pool, block);
        return rc;
    }
    if (block) *out = block;
    // For example, 10 bytes give 5 units with the 0 at index 5.
    if (bytes > 0) {
        (*out)[bytes / 2] = 0;
        if (units) *units = bytes / 2;
    }
    return 0;
}

// len carries the capacity in and the bytes written out. It is zeroed first, so a missing
// transcoder reports 0 bytes.
int32_t nls_from_utf16_into(char* dst, int64_t* len, const uint16_t* src16, int64_t src_units) {
    const int64_t capacity = *len;
    *len = 0;
    host_transcoder* tc = from_utf16();
    if (!tc) return TXT_NONLS;
    return tc->ops->convert(tc, src16, src_units * 2, dst, capacity, len, nullptr);
}

int32_t nls_from_utf16_size(const uint16_t* src16, int64_t src_units, int64_t* bytes) {
    *bytes = 0;
    host_nls_service* nls = toolkit_nls();
    if (!nls) return TXT_NONLS;
    // The size comes from the NLS service's measure, not from the transcoder that later converts.
    return nls->ops->utf16_output_size(nls, src16, src_units * 2, bytes);
}

// Sizes the text, allocates size + 1 zeroed bytes and converts. A destination still found too
// small is grown once to needed + 1 bytes and converted again. On any failure the block is freed
// and *out is left as it was.
int32_t nls_from_utf16_alloc(toolkit_pool* pool, char** out, int64_t* len, const uint16_t* src16, int64_t src_units) {
    if (len) *len = 0;
    int64_t size = 0;
    int32_t rc = nls_from_utf16_size(src16, src_units, &size);
    host_transcoder* tc = rc == 0 ? from_utf16() : nullptr;
    if (rc == 0 && !tc) rc = TXT_NONLS;
    if (rc != 0) return rc;
    char* block = static_cast<char*>(pool->ops->allocate(pool, size + 1, TKPOOL_ZERO));
    if (!block) return TK_ENOMEM;
    int64_t bytes = 0, needed = 0;
    rc = convert(tc, src16, src_units * 2, block, size, &bytes, &needed);
    if (rc == TC_TOOSMALL) {
        char* grown = static_cast<char*>(pool->ops->reallocate(pool, block, needed + 1));
        if (!grown) {
            pool->ops->free(pool, block);
            return TK_ENOMEM;
        }
        block = grown;
        size = needed;
        // A second too-small result is not retried; it reaches the free below and is returned.
        rc = convert(tc, src16, src_units * 2, block, size, &bytes, &needed);
    }
    if (rc != 0) {
        pool->ops->free(pool, block);
        return rc;
    }
    // bytes never exceeds size, so the extra byte holds the 0.
    block[bytes] = 0;
    *out = block;
    if (len) *len = bytes;
    return 0;
}
