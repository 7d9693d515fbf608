// Message objects: an ordered list of texts, each UTF-16 with its class or
// a byte text, handed out to a visitor in order. The status service gives
// the catalog texts of statuses as UTF-16. Test fault "message_visit": a
// visit with a visitor answers that status.
#include "platform/host/message_objects.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/trace_format.h"
#include "platform/host/utf16_text.h"

namespace standin {
namespace detail {
namespace {

struct message_text {
    bool wide;
    std::u16string text16;
    std::string bytes;
    int32_t cls;
};

struct message_object_record {
    host_message_object base;  // first: the object handed out
    std::string name;
    std::vector<message_text> texts;
};

std::mutex g_mutex;
std::unordered_set<message_object_record*> g_objects;

message_object_record* record_of(host_message_object* mo) {
    auto* rec = reinterpret_cast<message_object_record*>(mo);
    return g_objects.count(rec) ? rec : nullptr;
}

int32_t mo_holds_anything(host_message_object* mo) {
    std::lock_guard lock(g_mutex);
    message_object_record* rec = record_of(mo);
    return rec && !rec->texts.empty() ? 1 : 0;
}

int32_t mo_visit(host_message_object* mo, msg_visitor* visitor, uint32_t /*options*/) {
    std::vector<message_text> texts;
    {
        std::lock_guard lock(g_mutex);
        message_object_record* rec = record_of(mo);
        if (!rec) return HOST_EBADARG;
        if (!visitor) return 0;
        if (visitor->tag != MSG_VISITOR_TAG || !visitor->put_text || !visitor->put_text16) return HOST_EBADARG;
        if (int32_t rc = fault_status("message_visit"); rc != 0) return rc;
        texts = rec->texts;
    }
    // The visitor calls host services: no lock held while it runs.
    for (const message_text& t : texts) {
        if (t.wide)
            visitor->put_text16(visitor, reinterpret_cast<const uint16_t*>(t.text16.data()),
                                static_cast<int64_t>(t.text16.size()), t.cls);
        else
            visitor->put_text(visitor, t.bytes.data(), static_cast<int64_t>(t.bytes.size()));
    }
    return 0;
}

void mo_reset(host_message_object* mo) {
    std::lock_guard lock(g_mutex);
    if (message_object_record* rec = record_of(mo)) rec->texts.clear();
}

int32_t mo_print(host_message_object* mo, int32_t level, const uint16_t* format16, int32_t units, va_list args) {
    if (!format16 || units < 0) return HOST_EBADARG;
    const std::string format = utf8_of(format16, static_cast<size_t>(units));
    std::string text;
    format_append(text, format.c_str(), args);
    std::lock_guard lock(g_mutex);
    message_object_record* rec = record_of(mo);
    if (!rec) return HOST_EBADARG;
    rec->texts.push_back({true, utf16_of(text), {}, level});
    return 0;
}

void mo_release(host_message_object* mo) {
    std::lock_guard lock(g_mutex);
    message_object_record* rec = record_of(mo);
    if (!rec) return;
    g_objects.erase(rec);
    delete rec;
}

constexpr host_message_object_ops k_message_object_ops = {&mo_holds_anything, &mo_visit, &mo_reset, &mo_print,
                                                          &mo_release};

// ---- status service ------------------------------------------------------

int32_t status_text(host_status_service* /*svc*/, int32_t status, uint16_t* out16, int32_t capacity, int32_t* units,
                    int32_t count, va_list args) {
    if (units) *units = 0;
    if (capacity < 0 || (capacity > 0 && !out16) || count < 0) return HOST_EBADARG;
    std::vector<std::string> values;
    va_list list;
    va_copy(list, args);
    for (int32_t i = 0; i < count; ++i) {
        const char* p = va_arg(list, const char*);
        const int32_t length = va_arg(list, int32_t);
        values.emplace_back(p && length > 0 ? std::string(p, static_cast<size_t>(length)) : std::string());
    }
    va_end(list);
    const std::u16string text = utf16_of(status_text_with(status, values));
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity));
    std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(out16));
    if (units) *units = static_cast<int32_t>(text.size());
    return n < text.size() ? TC_TOOSMALL : 0;
}

int32_t take_messages(host_status_service* /*svc*/, host_message_object* mo, int32_t /*mode*/) {
    std::vector<message_text> texts;
    {
        std::lock_guard lock(g_mutex);
        message_object_record* rec = record_of(mo);
        if (!rec) return HOST_EBADARG;
        texts = std::exchange(rec->texts, {});
    }
    for (const message_text& t : texts)
        log_line(t.wide ? utf8_of(reinterpret_cast<const uint16_t*>(t.text16.data()), t.text16.size()) : t.bytes);
    return 0;
}

constexpr host_status_service_ops k_status_ops = {&status_text, &take_messages};
host_status_service g_status{&k_status_ops};

void add_text(host_message_object* mo, message_text text) {
    std::lock_guard lock(g_mutex);
    if (message_object_record* rec = record_of(mo)) rec->texts.push_back(std::move(text));
}

}  // namespace

host_message_object* message_object_new(const message_object_params* params, const char* name) {
    if (!params) return nullptr;
    std::lock_guard lock(g_mutex);
    auto* rec = new message_object_record{{&k_message_object_ops}, name ? name : "", {}};
    g_objects.insert(rec);
    return &rec->base;
}

host_status_service* status_service_object() { return &g_status; }

int64_t message_objects_live() {
    std::lock_guard lock(g_mutex);
    return static_cast<int64_t>(g_objects.size());
}

void message_objects_stop() {
    std::lock_guard lock(g_mutex);
    for (auto* rec : g_objects) delete rec;
    g_objects.clear();
}

}  // namespace detail

void message_object_add_text(host_message_object* mo, const std::string& bytes) {
    detail::add_text(mo, {false, {}, bytes, 0});
}

void message_object_add_text16(host_message_object* mo, const std::u16string& text16, int32_t cls) {
    detail::add_text(mo, {true, text16, {}, cls});
}

std::vector<std::pair<int32_t, std::string>> message_object_texts(host_message_object* mo) {
    std::lock_guard lock(detail::g_mutex);
    std::vector<std::pair<int32_t, std::string>> out;
    if (detail::message_object_record* rec = detail::record_of(mo))
        for (const detail::message_text& t : rec->texts)
            out.emplace_back(t.cls, t.wide ? detail::utf8_of(reinterpret_cast<const uint16_t*>(t.text16.data()),
                                                             t.text16.size())
                                           : t.bytes);
    return out;
}

}  // namespace standin
