// Numbered messages and the messages of statuses: substitution values,
// issuing a message at once, and message texts into callers' buffers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/message_catalog.h"
#include "platform/host/thread_state.h"

namespace standin {
namespace detail {
namespace {

// A block fetch's message carries two texts for each of up to five diagnostics.
constexpr int MAX_PARAMS = 10;

// Substitution values are the calling thread's (thread_state.h): a message
// issued on one thread never takes the texts another thread set.
std::mutex g_mutex;
std::vector<std::string> g_issued;

// An integer travels as (&i32, 4): four bytes that are neither text nor a
// three-character text with its NUL are shown as that integer.
bool text_byte(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b != 0x7F;
}

std::string render_value(const char* p, int32_t length) {
    if (!p || length <= 0) return {};
    if (length == 4) {
        bool text = text_byte(p[0]) && text_byte(p[1]) && text_byte(p[2]) && (text_byte(p[3]) || p[3] == 0);
        if (!text) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return std::to_string(v);
        }
    }
    // Some callers count the terminating NUL in the length.
    return std::string(p, strnlen(p, static_cast<size_t>(length)));
}

// Fills %1 %2 %3 with the given values; a missing value is empty.
std::string substitute(const char* text, const std::vector<std::string>& values) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            size_t k = static_cast<size_t>(p[1] - '1');
            if (k < values.size()) out += values[k];
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

std::string status_text_filled(int32_t status, const std::vector<std::string>& values) {
    const char* text = status_text(status);
    if (!text) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "ERROR: Status 0x%08X.", static_cast<unsigned>(status));
        return buf;
    }
    return substitute(text, values);
}

void issue(const std::string& text) {
    {
        std::lock_guard lock(g_mutex);
        g_issued.push_back(text);
    }
    log_line(text);
}

int32_t get_msg_param_service(int32_t index, char* buffer, int32_t capacity) {
    const std::vector<std::string>& values = this_thread_state().msg_params;
    if (index < 1 || static_cast<size_t>(index) > values.size()) return -1;
    const std::string& v = values[static_cast<size_t>(index) - 1];
    if (buffer && capacity > 0) {
        const size_t n = std::min(v.size(), static_cast<size_t>(capacity) - 1);
        std::memcpy(buffer, v.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int32_t>(v.size());
}

int32_t set_msg_params_service(int32_t count, ...) {
    std::vector<std::string> values;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count && i < MAX_PARAMS; ++i) {
        const char* p = va_arg(args, const char*);
        int32_t length = va_arg(args, int32_t);
        values.push_back(render_value(p, length));
    }
    va_end(args);
    this_thread_state().msg_params = std::move(values);
    return 0;
}

int32_t put_rc_message_service(int32_t /*zero*/, int32_t status) {
    if (status == 0) return 0;
    issue(status_text_filled(status, this_thread_state().msg_params));
    return 0;
}

// (set, number[, length, text]...): as many (length, text) pairs as the
// message has substitutions.
int32_t put_msg_service(int32_t set, int32_t number, ...) {
    const numbered_message* msg = find_numbered_message(set, number);
    if (!msg) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ERROR: Message %d of set %d is not in the catalog.", number, set);
        issue(buf);
        return 2;
    }
    std::vector<std::string> values;
    va_list args;
    va_start(args, number);
    for (int32_t i = 0; i < msg->argument_count && i < MAX_PARAMS; ++i) {
        int32_t length = va_arg(args, int32_t);
        const char* p = va_arg(args, const char*);
        std::string value = p && length > 0 ? std::string(p, strnlen(p, static_cast<size_t>(length))) : std::string();
        // Names travel in blank-padded fields; the message shows them without the padding.
        while (!value.empty() && value.back() == ' ') value.pop_back();
        values.push_back(std::move(value));
    }
    va_end(args);
    issue(substitute(msg->text, values));
    return 0;
}

// Copies the text (terminated when there is room); length = its full length.
// 0, 1 when the buffer was too small, 2 when the catalog has no such message.
int32_t get_msg_text_service(int32_t set, int32_t number, char* buffer, int32_t capacity, int32_t* length) {
    const numbered_message* msg = find_numbered_message(set, number);
    if (!msg) {
        if (length) *length = 0;
        if (buffer && capacity > 0) buffer[0] = 0;
        return 2;
    }
    size_t n = std::strlen(msg->text);
    if (length) *length = static_cast<int32_t>(n);
    if (!buffer || capacity <= 0) return 1;
    size_t copied = std::min(n, static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, msg->text, copied);
    buffer[copied] = 0;
    return copied < n ? 1 : 0;
}

// Copies at most capacity - 1 bytes and a terminator; answers the length
// copied (0 for a message the catalog does not have).
int32_t msg_text_to_buffer_service(char* buffer, int32_t capacity, int32_t set, int32_t number) {
    if (!buffer || capacity <= 0) return 0;
    const numbered_message* msg = find_numbered_message(set, number);
    const char* text = msg ? msg->text : "";
    size_t copied = std::min(std::strlen(text), static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, text, copied);
    buffer[copied] = 0;
    return static_cast<int32_t>(copied);
}

}  // namespace

std::string status_text_with(int32_t status, const std::vector<std::string>& values) {
    return status_text_filled(status, values);
}

void messages_start() {
    {
        std::lock_guard lock(g_mutex);
        g_issued.clear();
    }
    serve<svc::set_msg_params>(&set_msg_params_service);
    serve<svc::get_msg_param>(&get_msg_param_service);
    serve<svc::put_msg>(&put_msg_service);
    serve<svc::put_rc_message>(&put_rc_message_service);
    serve<svc::get_msg_text>(&get_msg_text_service);
    serve<svc::msg_text_to_buffer>(&msg_text_to_buffer_service);
}

void messages_stop() {
    std::lock_guard lock(g_mutex);
    g_issued.clear();
}

}  // namespace detail

std::vector<std::string> message_params() { return detail::this_thread_state().msg_params; }

std::string status_message(int32_t status) {
    std::vector<std::string> values = message_params();
    return detail::status_text_filled(status, values);
}

std::vector<std::string> issued_messages_take() {
    std::lock_guard lock(detail::g_mutex);
    return std::exchange(detail::g_issued, {});
}

}  // namespace standin
