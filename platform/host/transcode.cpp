// Transcoding between host encodings with iconv: the transcode service and
// the converter objects the toolkit hands out. A destination that is too
// small keeps the whole characters converted so far.
#include "platform/host/transcode.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "host/encodings.h"
#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin::detail {
namespace {

const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

// Converts src into dst; out_bytes is the output written. When needed is
// given and the destination runs out, it receives the size the whole
// output takes.
int32_t run_iconv(iconv_t cd, const void* src, size_t src_bytes, void* dst, size_t capacity, size_t* out_bytes,
                  size_t* needed) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(static_cast<const char*>(src));
    size_t in_left = src ? src_bytes : 0;
    char spare;
    char* out = dst ? static_cast<char*>(dst) : &spare;
    size_t out_left = dst ? capacity : 0;
    int32_t rc = 0;
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1))
        rc = errno == E2BIG ? TC_TOOSMALL : TC_BADCHAR;
    else if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1))
        rc = TC_TOOSMALL;
    *out_bytes = (dst ? capacity : 0) - out_left;
    if (needed) *needed = *out_bytes;
    if (rc == TC_TOOSMALL && needed) {
        // Count the rest of the output in a scratch area.
        char scratch[4096];
        for (;;) {
            char* s = scratch;
            size_t s_left = sizeof scratch;
            size_t r = iconv(cd, &in, &in_left, &s, &s_left);
            *needed += sizeof scratch - s_left;
            if (r != static_cast<size_t>(-1)) break;
            if (errno != E2BIG) {
                // A size is only reported for a text that converts whole.
                rc = TC_BADCHAR;
                break;
            }
        }
        char* s = scratch;
        size_t s_left = sizeof scratch;
        iconv(cd, nullptr, nullptr, &s, &s_left);
        *needed += sizeof scratch - s_left;
    }
    return rc;
}

iconv_t open_converter(int32_t from_enc, int32_t to_enc, int32_t* rc) {
    const char* from = encoding_name(from_enc);
    const char* to = encoding_name(to_enc);
    if (!from || !to) {
        *rc = HOST_EBADARG;
        return NO_ICONV;
    }
    iconv_t cd = iconv_open(to, from);
    *rc = cd == NO_ICONV ? (errno == ENOMEM ? X_ENOMEM : HOST_EBADARG) : 0;
    return cd;
}

// (source, length, encoding, destination, &length (capacity in, output
// out), encoding, &status).
int32_t transcode_service(const void* src, int32_t src_len, int32_t src_enc, void* dst, int32_t* length,
                          int32_t dst_enc, int32_t* status) {
    int32_t rc = 0;
    if (!length || src_len < 0 || *length < 0 || (!src && src_len > 0)) rc = HOST_EBADARG;
    if (rc == 0) rc = conversion_failure();
    iconv_t cd = rc == 0 ? open_converter(src_enc, dst_enc, &rc) : NO_ICONV;
    if (rc == 0) {
        size_t out = 0;
        rc = run_iconv(cd, src, static_cast<size_t>(src_len), dst, static_cast<size_t>(*length), &out, nullptr);
        *length = static_cast<int32_t>(out);
        iconv_close(cd);
    } else if (length) {
        *length = 0;
    }
    if (status) *status = rc;
    return rc;
}

struct transcoder_record {
    host_transcoder base;  // first: the object handed out
    iconv_t cd;
    std::mutex mutex;
};

std::mutex g_mutex;
std::unordered_set<transcoder_record*> g_live;

int32_t tc_convert(host_transcoder* tc, const void* src, int64_t src_bytes, void* dst, int64_t capacity,
                   int64_t* out_bytes, transcode_status* status) {
    auto* rec = reinterpret_cast<transcoder_record*>(tc);
    if (out_bytes) *out_bytes = 0;
    if (!rec || src_bytes < 0 || capacity < 0) return HOST_EBADARG;
    if (int32_t injected = conversion_failure(); injected != 0) return injected;
    bool report_needed = status && (status->flags & 2) != 0;
    size_t out = 0, needed = 0;
    int32_t rc;
    {
        std::lock_guard lock(rec->mutex);
        rc = run_iconv(rec->cd, src, static_cast<size_t>(src_bytes), dst, static_cast<size_t>(capacity), &out,
                       report_needed ? &needed : nullptr);
    }
    if (out_bytes) *out_bytes = static_cast<int64_t>(out);
    if (report_needed) status->needed_bytes = static_cast<int64_t>(needed);
    return rc;
}

void tc_release(host_transcoder* tc) {
    auto* rec = reinterpret_cast<transcoder_record*>(tc);
    {
        std::lock_guard lock(g_mutex);
        if (!rec || !g_live.erase(rec)) {
            misuse_report("release of a transcoder that is not live", tc);
            return;
        }
    }
    iconv_close(rec->cd);
    delete rec;
}

constexpr host_transcoder_ops k_transcoder_ops = {&tc_convert, &tc_release};

// A transcoder the toolkit keeps is never released by its users.
void tc_kept_release(host_transcoder* tc) {
    std::fprintf(stderr, "stand-in host: release of a transcoder the toolkit keeps (%p) ignored\n",
                 static_cast<void*>(tc));
}

constexpr host_transcoder_ops k_kept_transcoder_ops = {&tc_convert, &tc_kept_release};

}  // namespace

const char* encoding_name(int32_t encoding) {
    switch (encoding) {
    case ENC_LATIN1: return "ISO-8859-1";
    case ENC_ASCII: return "ASCII";
    case ENC_WLATIN1: return "WINDOWS-1252";
    case ENC_UTF8: return "UTF-8";
    case ENC_UTF16: return "UTF-16LE";
    default: return nullptr;
    }
}

host_transcoder* transcoder_new(int32_t from_enc, int32_t to_enc) {
    int32_t rc = 0;
    iconv_t cd = open_converter(from_enc, to_enc, &rc);
    if (rc != 0) return nullptr;
    auto* rec = new transcoder_record{{&k_transcoder_ops}, cd, {}};
    std::lock_guard lock(g_mutex);
    g_live.insert(rec);
    return &rec->base;
}

host_transcoder* transcoder_new_kept(int32_t from_enc, int32_t to_enc) {
    int32_t rc = 0;
    iconv_t cd = open_converter(from_enc, to_enc, &rc);
    if (rc != 0) return nullptr;
    return &(new transcoder_record{{&k_kept_transcoder_ops}, cd, {}})->base;
}

void transcoder_kept_free(host_transcoder* tc) {
    auto* rec = reinterpret_cast<transcoder_record*>(tc);
    if (!rec) return;
    iconv_close(rec->cd);
    delete rec;
}

int64_t transcoders_live() {
    std::lock_guard lock(g_mutex);
    return static_cast<int64_t>(g_live.size());
}

void transcode_start() {
    transcode_stop();
    serve<svc::transcode>(&transcode_service);
}

void transcode_stop() {
    std::lock_guard lock(g_mutex);
    for (auto* rec : g_live) {
        iconv_close(rec->cd);
        delete rec;
    }
    g_live.clear();
}

}  // namespace standin::detail
