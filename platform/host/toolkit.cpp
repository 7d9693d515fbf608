// The host toolkit object: events, threads, pools, the NLS service
// (transcoders and encoding facts), option look-up by UTF-16 name, GUIDs,
// wait objects, formatting-context buffers, message objects and the status
// service.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_set>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/encodings.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/extensions.h"
#include "platform/host/host_internal.h"
#include "platform/host/message_objects.h"
#include "platform/host/nls_service.h"
#include "platform/host/pools.h"
#include "platform/host/thread_state.h"
#include "platform/host/threads.h"
#include "platform/host/transcode.h"
#include "platform/host/wait_objects.h"

namespace standin {
namespace detail {
namespace {

host_event* tk_create_event(host_toolkit* /*tk*/, host_event_desc* desc) { return event_new(desc); }

host_thread* tk_create_thread(host_toolkit* /*tk*/, host_thread_params* params) { return thread_new(params); }

toolkit_pool* tk_create_pool(host_toolkit* /*tk*/, void* /*params*/, int32_t /*reserved*/, const char* name) {
    return toolkit_pool_new(name);
}

host_transcoder* tk_nls_create_transcoder(host_toolkit* /*tk*/, int32_t from_enc, int32_t to_enc) {
    if (!object_creation_permitted()) return nullptr;
    return transcoder_new(from_enc, to_enc);
}

// NLS handles: one record per handle handed out, so that the tests see a
// handle that is never released.
struct nls_handle_record {
    host_nls_handle base;  // first: the object handed out
    int32_t encoding;
};

std::mutex g_nls_mutex;
std::unordered_set<nls_handle_record*> g_nls_handles;

void nls_handle_release(host_nls_handle* handle) {
    auto* rec = reinterpret_cast<nls_handle_record*>(handle);
    {
        std::lock_guard lock(g_nls_mutex);
        if (!g_nls_handles.erase(rec)) {
            misuse_report("release of an NLS handle that is not live", handle);
            return;
        }
    }
    delete rec;
}

constexpr host_nls_handle_ops k_nls_handle_ops = {&nls_handle_release};

// A handle for any encoding the host knows; null for one it does not.
host_nls_handle* tk_nls_get_handle(host_toolkit* /*tk*/, int32_t enc) {
    if (!encoding_name(enc) || !object_creation_permitted()) return nullptr;
    auto* rec = new nls_handle_record{{&k_nls_handle_ops}, enc};
    std::lock_guard lock(g_nls_mutex);
    g_nls_handles.insert(rec);
    return &rec->base;
}

int64_t nls_handles_live() {
    std::lock_guard lock(g_nls_mutex);
    return static_cast<int64_t>(g_nls_handles.size());
}

// 1 when the host can convert between the two encodings.
int32_t tk_nls_check_pair(host_toolkit* /*tk*/, int32_t session_enc, int32_t other_enc) {
    return encoding_name(session_enc) && encoding_name(other_enc) ? 1 : 0;
}

// Character width in bytes and kind (host/encodings.h).
int32_t tk_nls_encoding_facts(host_toolkit* /*tk*/, int32_t enc, int32_t* char_width, int32_t* kind) {
    int32_t w, k;
    switch (enc) {
    case ENC_UTF8: w = 4; k = ENC_KIND_UTF8; break;
    case ENC_UTF16: w = 2; k = ENC_KIND_UTF16; break;
    case ENC_LATIN1:
    case ENC_ASCII:
    case ENC_WLATIN1: w = 1; k = ENC_KIND_SINGLE_BYTE; break;
    default: return HOST_EBADARG;
    }
    if (char_width) *char_width = w;
    if (kind) *kind = k;
    return 0;
}

int32_t tk_nls_default_session_encoding(host_toolkit* /*tk*/) { return session_encoding(); }

bool starts_with_nocase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Copies value into the caller's buffer (capacity in *byte_length); with too
// little room reports the needed length.
int32_t answer_option(const void* value, size_t bytes, void* buffer, int64_t* byte_length) {
    int64_t capacity = buffer ? *byte_length : 0;
    *byte_length = static_cast<int64_t>(bytes);
    if (bytes == 0) return 0;
    if (static_cast<int64_t>(bytes) > capacity) return TK_OPTION_NOFIT;
    std::memcpy(buffer, value, bytes);
    return 0;
}

// "OSENV." + a name: the environment value in UTF-16 (overrides first);
// "QXNLS.PLX_SESSION_CEI": the session encoding as an 8-byte number.
int32_t tk_option_get(host_toolkit* /*tk*/, const uint16_t* name, int32_t units, int32_t /*kind*/, void* buffer,
                      int64_t* byte_length) {
    if (!name || units <= 0 || !byte_length) return HOST_EBADARG;
    std::string ascii;
    for (int32_t i = 0; i < units && name[i] != 0; ++i) ascii.push_back(name[i] < 0x80 ? static_cast<char>(name[i]) : '?');

    if (starts_with_nocase(ascii, "OSENV.")) {
        std::string value;
        if (!environment_lookup(ascii.substr(6), &value)) {
            *byte_length = 0;
            return X_ENOTSET;
        }
        std::vector<char> wide(value.size() * 4 + 4);
        host_transcoder* tc = transcoder_new(session_encoding(), ENC_UTF16);
        if (!tc) return HOST_EBADARG;
        int64_t out = 0;
        int32_t rc = tc->ops->convert(tc, value.data(), static_cast<int64_t>(value.size()), wide.data(),
                                      static_cast<int64_t>(wide.size()), &out, nullptr);
        tc->ops->release(tc);
        if (rc != 0) return rc;
        return answer_option(wide.data(), static_cast<size_t>(out), buffer, byte_length);
    }
    if (ascii.size() == 21 && starts_with_nocase(ascii, "QXNLS.PLX_SESSION_CEI")) {
        int64_t enc = session_encoding();
        return answer_option(&enc, sizeof enc, buffer, byte_length);
    }
    *byte_length = 0;
    return HOST_ENOTFOUND;
}

int32_t tk_make_guid(host_toolkit* /*tk*/, uint8_t guid[16]) {
    if (!guid) return HOST_EBADARG;
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    for (int i = 0; i < 16; i += 8) {
        uint64_t r = engine();
        std::memcpy(guid + i, &r, 8);
    }
    guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40);  // version 4
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return 0;
}

host_nls_service* tk_nls_service(host_toolkit* /*tk*/) { return nls_service_object(); }

host_wait_object* tk_wait_object_for(host_toolkit* /*tk*/, int32_t count, host_event* const* events,
                                     int32_t /*reserved*/) {
    return wait_object_for(count, events);
}

host_wait_object* tk_default_wait_object(host_toolkit* /*tk*/) { return default_wait_object(); }

// Formatting-context buffers: counted as allocations, and every one must
// come back.
std::mutex g_fmt_mutex;
std::unordered_set<void*> g_fmt_buffers;

void* tk_fmt_begin(host_toolkit* /*tk*/, int64_t bytes) {
    if (bytes <= 0 || !allocation_permitted()) return nullptr;
    void* buffer = std::calloc(1, static_cast<size_t>(bytes));
    if (!buffer) return nullptr;
    std::lock_guard lock(g_fmt_mutex);
    g_fmt_buffers.insert(buffer);
    return buffer;
}

void tk_fmt_end(host_toolkit* /*tk*/, void* buffer) {
    std::lock_guard lock(g_fmt_mutex);
    if (!g_fmt_buffers.erase(buffer)) {
        std::fprintf(stderr, "stand-in host: fmt_end of a buffer not handed out (%p)\n", buffer);
        return;
    }
    std::free(buffer);
}

host_status_service* tk_status_service(host_toolkit* /*tk*/) { return status_service_object(); }

host_message_object* tk_create_message_object(host_toolkit* /*tk*/, const message_object_params* params,
                                              int32_t /*reserved*/, const char* name) {
    return message_object_new(params, name);
}

host_extension* tk_load_extension(host_toolkit* /*tk*/, const uint16_t* name, int32_t units,
                                  host_status_service* svc) {
    return standin::ext::load(name, units, svc);
}

// The context object takes the requests the driver makes; any other code is
// not provided.
int32_t cx_request(host_context_object* /*cx*/, const context_request* req) {
    if (req && req->code == CONTEXT_FLUSH_LOG) {
        log_flush_now();
        return 0;
    }
    std::fprintf(stderr, "stand-in host: context request %d not provided\n", req ? req->code : -1);
    std::abort();
}

constexpr host_context_object_ops k_context_ops = {&cx_request};
host_context_object g_context{&k_context_ops};

host_context_object* tk_current_context(host_toolkit* /*tk*/) { return &g_context; }

constexpr host_toolkit_ops k_toolkit_ops = {
    &tk_create_event,  &tk_create_thread, &tk_create_pool, &tk_nls_create_transcoder,
    &tk_nls_check_pair, &tk_nls_encoding_facts, &tk_nls_default_session_encoding, &tk_option_get,
    &tk_make_guid,
    &tk_nls_service, &tk_wait_object_for, &tk_default_wait_object, &tk_fmt_begin, &tk_fmt_end,
    &tk_status_service, &tk_create_message_object,
    &tk_nls_get_handle, &tk_load_extension, &tk_current_context,
};

host_toolkit g_toolkit{&k_toolkit_ops};

}  // namespace

host_toolkit* toolkit_object() { return &g_toolkit; }
void toolkit_start() { toolkit_stop(); }
void toolkit_stop() {
    {
        std::lock_guard lock(g_nls_mutex);
        for (auto* rec : g_nls_handles) delete rec;
        g_nls_handles.clear();
    }
    nls_stop();
    message_objects_stop();
    std::lock_guard lock(g_fmt_mutex);
    for (void* buffer : g_fmt_buffers) std::free(buffer);
    g_fmt_buffers.clear();
}

}  // namespace detail

int64_t objects_outstanding() {
    return detail::events_live() + detail::transcoders_live() + detail::threads_live() +
           detail::message_objects_live() + detail::nls_handles_live();
}

int64_t fmt_buffers_outstanding() {
    std::lock_guard lock(detail::g_fmt_mutex);
    return static_cast<int64_t>(detail::g_fmt_buffers.size());
}

}  // namespace standin
