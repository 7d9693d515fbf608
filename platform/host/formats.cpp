// The host's formats as the driver reaches them: parsing a format
// format text, looking a format up for its limits and handle, and the
// FMTINFO function with its "CAT" request (the format's category). Test
// fault "call_routine": a function call answers that status.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

// Names travel as 32-byte fields padded with blanks. The parser rejects a longer name, and
// find_routine_service reads at most the first 32 bytes of the name it is given.
constexpr int NAME_BYTES = 32;
// Bits in host_format::kinds. A row may carry both. PERCENT and YYMMDDN carry only AS_FORMAT, so
// asking for them as informats gives HOST_ENOFORMAT.
constexpr uint32_t AS_FORMAT = 1, AS_INFORMAT = 2;

// One row of k_formats. find_routine_service copies its width and decimal limits and its flags
// into format_routine_info. FMTINFO answers with its category.
struct host_format {
    const char* name;
    uint32_t kinds;
    const char* category;
    int16_t min_width, max_width, default_width, min_decimals, max_decimals, default_decimals;
    uint32_t flags;
};

// The formats this host knows.
constexpr host_format k_formats[] = {
    {"$CHAR", AS_FORMAT | AS_INFORMAT, "char", 1, 32767, 8, 0, 0, 0, 0},
    {"$F", AS_FORMAT | AS_INFORMAT, "char", 1, 32767, 1, 0, 0, 0, 0},
    {"BEST", AS_FORMAT | AS_INFORMAT, "num", 1, 32, 12, 0, 0, 0, 0},
    {"COMMA", AS_FORMAT | AS_INFORMAT, "num", 1, 32, 6, 0, 31, 0, 0},
    {"DATE", AS_FORMAT | AS_INFORMAT, "date", 5, 11, 7, 0, 0, 0, 0},
    {"DATETIME", AS_FORMAT | AS_INFORMAT, "datetime", 7, 40, 16, 0, 39, 0, 0},
    {"DOLLAR", AS_FORMAT | AS_INFORMAT, "curr", 2, 32, 6, 0, 31, 0, 0},
    {"E8601DT", AS_FORMAT | AS_INFORMAT, "datetime", 16, 26, 19, 0, 6, 0, 0},
    {"EURO", AS_FORMAT | AS_INFORMAT, "curr", 1, 32, 6, 0, 31, 0, 0},
    {"F", AS_FORMAT | AS_INFORMAT, "num", 1, 32, 12, 0, 31, 0, 0},
    {"HEX", AS_FORMAT | AS_INFORMAT, "num", 1, 16, 8, 0, 0, 0, 0},
    {"NLDATEYMM", AS_FORMAT | AS_INFORMAT, "date", 5, 200, 16, 0, 0, 0, 0},
    {"NLMNY", AS_FORMAT | AS_INFORMAT, "curr", 1, 32, 9, 0, 31, 0, 0},
    {"NUMX", AS_FORMAT | AS_INFORMAT, "num", 1, 32, 12, 0, 31, 0, FORMAT_DECIMALS_ANY},
    {"PERCENT", AS_FORMAT, "num", 4, 32, 6, 0, 30, 0, 0},
    {"TIME", AS_FORMAT | AS_INFORMAT, "time", 2, 20, 8, 0, 19, 0, 0},
    {"YYMMDD", AS_FORMAT | AS_INFORMAT, "date", 2, 10, 8, 0, 0, 0, 0},
    {"YYMMDDN", AS_FORMAT, "date", 2, 8, 8, 0, 0, 0, 0},
};

// A name in a buffer of len bytes ends at its first NUL or at the buffer's
// end; trailing blanks are padding.
std::string upper_trimmed(const char* name, int32_t len) {
    std::string s;
    // The copy stops at len or at the first NUL. Only trailing blanks are dropped, so leading
    // blanks stay in the name. For example, "date  " with len 6 gives "DATE".
    for (int32_t i = 0; i < len && name[i] != 0; ++i) s.push_back(name[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The comparison is exact and case-sensitive, so callers upper-case first. The returned pointer
// points into k_formats, and its offset from k_formats gives the table handle.
const host_format* find_format(const std::string& name) {
    for (const host_format& f : k_formats)
        if (name == f.name) return &f;
    return nullptr;
}

// (spec, name[32], &width, &decimals): [$]name, width digits, '.', decimal digits.
int32_t parse_format_spec_service(const host_format_text* spec, char* name32, int16_t* width, int16_t* decimals) {
    // The outputs are preset to -1 and a blank name before any check, so a failed parse still
    // leaves them defined. A null name32 is left untouched.
    if (width) *width = -1;
    if (decimals) *decimals = -1;
    if (name32) std::memset(name32, ' ', NAME_BYTES);
    // Failure is reported as 1. A zero-length spec passes this check but fails below, because no
    // '.' follows.
    if (!spec || !name32 || !width || !decimals || spec->length < 0 || (spec->length > 0 && !spec->text)) return 1;
    std::string_view text(spec->text, static_cast<size_t>(spec->length));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    size_t i = 0;
    std::string name;
    if (i < text.size() && text[i] == '$') name.push_back(text[i++]);
    // A name ends with a letter or '_'; the digits after it are the width.
    size_t name_end = i;
    // name_end moves past the last non-digit of the letter, digit and '_' run. In "BEST12." it
    // stops after T, leaving width 12. In "E8601DT19." it stops after DT, giving the name E8601DT
    // and width 19.
    for (size_t k = i; k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_'); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) name_end = k + 1;
    // "8DT." is rejected. "12." parses as a blank name with width 12, because name_end never
    // moves.
    if (name_end > i && std::isdigit(static_cast<unsigned char>(text[i]))) return 1;
    for (; i < name_end; ++i) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    if (name.size() > NAME_BYTES) return 1;
    // An absent number leaves its output at -1. A value above 32767 fails so that it fits int16_t.
    auto read_number = [&](int16_t* out) {
        int32_t v = 0;
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + (text[i++] - '0');
            if (v > 32767) return false;
        }
        if (i > start) *out = static_cast<int16_t>(v);
        return true;
    };
    int16_t w = -1, d = -1;
    // The '.' is required, so "BEST12" fails while "BEST12." passes with decimals -1.
    if (!read_number(&w) || i >= text.size() || text[i] != '.') return 1;
    ++i;
    // Any text after the decimals fails, for example "F8.2x".
    if (!read_number(&d) || i != text.size()) return 1;
    // The name is copied without a NUL into the blank-filled field, and it is not checked against
    // k_formats.
    std::memcpy(name32, name.data(), name.size());
    *width = w;
    *decimals = d;
    return 0;
}

// ---- function handles ----------------------------------------------------

constexpr int32_t FIRST_TABLE_HANDLE = 1000;

struct routine_handle {
    std::string name;
};
std::mutex g_mutex;
// Holds every live FMTINFO handle under g_mutex. Calls and releases check membership, so an
// unknown pointer is refused or reported rather than used.
std::unordered_set<routine_handle*> g_handles;

int32_t find_routine_service(const char* name, int32_t name_len, int32_t kind, void* /*task*/, void* out) {
    if (!name || name_len <= 0 || !out) return HOST_EBADARG;
    const std::string wanted = upper_trimmed(name, std::min(name_len, NAME_BYTES));
    // A nonzero fault status for this name is returned before any look-up.
    if (int32_t rc = fault_status("find_routine:" + wanted); rc != 0) return rc;
    if (kind == ROUTINE_FORMAT || kind == ROUTINE_INFORMAT) {
        // A blank name is the default numeric format, a lone '$' the default character format.
        const host_format* f = find_format(wanted.empty() ? "F" : wanted == "$" ? "$F" : wanted);
        const uint32_t as = kind == ROUTINE_FORMAT ? AS_FORMAT : AS_INFORMAT;
        // HOST_ENOFORMAT covers both an unknown name and a known one that cannot be used in the
        // requested direction.
        if (!f || !(f->kinds & as)) return HOST_ENOFORMAT;
        auto* info = static_cast<format_routine_info*>(out);
        // The formats the host's value writer knows keep its handles, so a
        // handle found here writes through host_double_to_text.
        const int32_t writer = writer_format_handle(f->name);
        // Without a writer handle, the handle is 1000 plus the row index. For example, HEX at
        // index 10 gives 1010.
        info->handle = writer != 0 ? writer : FIRST_TABLE_HANDLE + static_cast<int32_t>(f - k_formats);
        info->min_width = f->min_width;
        info->max_width = f->max_width;
        info->default_width = f->default_width;
        info->min_decimals = f->min_decimals;
        info->max_decimals = f->max_decimals;
        info->default_decimals = f->default_decimals;
        info->flags = f->flags;
        return 0;
    }
    if (kind == ROUTINE_FUNCTION) {
        if (wanted != "FMTINFO") return HOST_ENOTFOUND;
        // Each find allocates a new handle. It is freed by release_routine_service or by
        // formats_stop.
        auto* handle = new routine_handle{wanted};
        std::lock_guard lock(g_mutex);
        g_handles.insert(handle);
        *static_cast<void**>(out) = handle;
        return 0;
    }
    return HOST_EBADARG;
}

// FMTINFO(format name, "CAT"): the format's category, empty for a format
// this host does not know. Other requests are not provided.
int32_t call_routine_service(void* handle, int32_t arg_count, const host_routine_arg* args, char* result,
                             int32_t capacity, int32_t* result_length) {
    // The length is zeroed first, so every failing call reports an empty result.
    if (result_length) *result_length = 0;
    {
        std::lock_guard lock(g_mutex);
        if (!g_handles.count(static_cast<routine_handle*>(handle))) return HOST_EBADARG;
    }
    // The fault check comes after the handle check but before the argument checks.
    if (int32_t rc = fault_status("call_routine"); rc != 0) return rc;
    if (arg_count != 2 || !args || !result || capacity <= 0 || !result_length) return HOST_EBADARG;
    for (int k = 0; k < 2; ++k)
        if (args[k].kind != ROUTINE_ARG_CHAR || args[k].length < 0 || (args[k].length > 0 && !args[k].text))
            return HOST_EBADARG;
    if (upper_trimmed(args[1].text, args[1].length) != "CAT") return X_ENOSUP;
    // The name is used as given, so "$" or a blank name get no default here and answer an empty
    // category. A format's kinds are not consulted.
    const host_format* f = find_format(upper_trimmed(args[0].text, args[0].length));
    const std::string category = f ? f->category : "";
    // The category is cut to capacity and not NUL-terminated. For example, "datetime" with
    // capacity 4 gives "date" with length 4.
    const size_t n = std::min(category.size(), static_cast<size_t>(capacity));
    std::memcpy(result, category.data(), n);
    *result_length = static_cast<int32_t>(n);
    return 0;
}

void release_routine_service(void* handle) {
    std::lock_guard lock(g_mutex);
    auto* h = static_cast<routine_handle*>(handle);
    // An unknown or already released handle is only reported, so a second release never deletes
    // twice.
    if (!g_handles.erase(h)) {
        std::fprintf(stderr, "stand-in host: release of an unknown routine handle (%p)\n", handle);
        return;
    }
    delete h;
}

}  // namespace

void formats_start() {
    // Handles left over from a previous start are freed before the services are served again.
    formats_stop();
    serve<svc::parse_format_spec>(&parse_format_spec_service);
    serve<svc::find_routine>(&find_routine_service);
    serve<svc::call_routine>(&call_routine_service);
    serve<svc::release_routine>(&release_routine_service);
}

// Frees every handle, so handles kept from before become unknown to call_routine and
// release_routine.
void formats_stop() {
    std::lock_guard lock(g_mutex);
    for (routine_handle* h : g_handles) delete h;
    g_handles.clear();
}

}  // namespace detail

int64_t routine_handles_outstanding() {
    std::lock_guard lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_handles.size());
}

}  // namespace standin
