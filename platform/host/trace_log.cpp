// Trace and log output: each service call is one line (the host adds the
// line end). Lines are kept for the tests and the zor command to take, and
// echoed to stderr when the host was started with echo_trace; trace lines
// go to the host's trace stream instead when it was given one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/host/host_internal.h"
#include "platform/host/trace_format.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_trace_lines;
std::vector<std::string> g_log_lines;
bool g_echo = false;
std::FILE* g_trace_stream = nullptr;

void write_line(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void keep(std::vector<std::string>& lines, std::string line) {
    std::lock_guard lock(g_mutex);
    if (g_trace_stream && &lines == &g_trace_lines) return write_line(g_trace_stream, line);
    if (g_echo) write_line(stderr, line);
    lines.push_back(std::move(line));
}

void trace_printf_service(const char* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    format_append(line, format, args);
    va_end(args);
    keep(g_trace_lines, std::move(line));
}

void log_printf_service(const char* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    format_append(line, format, args);
    va_end(args);
    keep(g_log_lines, std::move(line));
}

void log_flush_service(void* /*task*/) { log_flush_now(); }

// Writes at most size - 1 bytes and a terminator; answers the length written.
int32_t snprintf_service(char* buffer, int32_t size, const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    format_append(text, format, args);
    va_end(args);
    if (!buffer || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

}  // namespace

void log_line(const std::string& line) { keep(g_log_lines, line); }

void log_flush_now() {
    std::lock_guard lock(g_mutex);
    std::fflush(stderr);
}

void trace_log_start(const host_options& options) {
    {
        std::lock_guard lock(g_mutex);
        g_trace_lines.clear();
        g_log_lines.clear();
        g_echo = options.echo_trace;
        g_trace_stream = options.trace_stream;
    }
    serve<svc::trace_printf>(&trace_printf_service);
    serve<svc::log_printf>(&log_printf_service);
    serve<svc::log_flush>(&log_flush_service);
    serve<svc::snprintf>(&snprintf_service);
}

void trace_log_stop() {
    std::lock_guard lock(g_mutex);
    g_trace_lines.clear();
    g_log_lines.clear();
    g_echo = false;
    if (g_trace_stream) std::fflush(g_trace_stream);
    g_trace_stream = nullptr;
}

}  // namespace detail

void trace_switch(int byte, bool on) {
    if (byte < 0 || byte >= static_cast<int>(sizeof(host_trace_flags::bytes))) return;
    detail::trace_flags().bytes[byte] = on ? 1 : 0;
}

std::vector<std::string> trace_take() {
    std::lock_guard lock(detail::g_mutex);
    return std::exchange(detail::g_trace_lines, {});
}

std::vector<std::string> log_take() {
    std::lock_guard lock(detail::g_mutex);
    return std::exchange(detail::g_log_lines, {});
}

}  // namespace standin
