// Output streams. The stand-in has one stream, the host log (a null stream);
// a write to any other stream is refused. A format may begin with a class
// directive, which the log shows as the class's prefix: "%1z" note, "%2z"
// warning, "%3z" error.
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/trace_format.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::vector<stream_write> g_writes;

// The prefix a directive at the front of text stands for; advances text past it.
const char* take_directive(const char*& text) {
    if (text[0] != '%' || text[1] < '1' || text[1] > '3' || text[2] != 'z') return "";
    static const char* const k_prefixes[] = {"NOTE: ", "WARNING: ", "ERROR: "};
    const char* prefix = k_prefixes[text[1] - '1'];
    text += 3;
    return prefix;
}

void write_log(const char* service, std::string line) {
    log_line(line);
    std::lock_guard lock(g_mutex);
    g_writes.push_back({service, std::move(line)});
}

int32_t printf_to(const char* service, void* stream, const char* format, va_list args) {
    if (stream || !format) return HOST_EBADARG;
    std::string line = take_directive(format);
    format_append(line, format, args);
    write_log(service, std::move(line));
    return 0;
}

int32_t stream_printf_service(void* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t rc = printf_to("printf", stream, format, args);
    va_end(args);
    return rc;
}

int32_t stream_printf_alt_service(void* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t rc = printf_to("printf_alt", stream, format, args);
    va_end(args);
    return rc;
}

constexpr char k_marker[8] = {5, 5, 5, 5, 5, 5, 5, 5};

int32_t stream_write_marked_service(void* stream, const char* text, int64_t length) {
    if (stream || !text || length < 8 || std::memcmp(text + length - 8, k_marker, 8) != 0) return HOST_EBADARG;
    const char* body = text;
    std::string line = take_directive(body);
    line.append(body, static_cast<size_t>(text + length - 8 - body));
    write_log("marked", std::move(line));
    return 0;
}

}  // namespace

void streams_start() {
    streams_stop();
    serve<svc::stream_printf>(&stream_printf_service);
    serve<svc::stream_printf_alt>(&stream_printf_alt_service);
    serve<svc::stream_write_marked>(&stream_write_marked_service);
}

void streams_stop() {
    std::lock_guard lock(g_mutex);
    g_writes.clear();
}

}  // namespace detail

std::vector<stream_write> stream_writes_take() {
    std::lock_guard lock(detail::g_mutex);
    return std::exchange(detail::g_writes, {});
}

}  // namespace standin
