// The connection string with which other host components open the
// library's data source. It carries the password, so it is never traced,
// never built past its buffer, and the build buffer is wiped on the way out.
// Every value is written by ODBC's brace rule: a value that holds one of the
// characters that end or split an attribute is enclosed in braces with each
// '}' doubled; a value already in braces stands as it is.
#include <cstring>
#include <string_view>

#include "records/driver_records.h"
#include "engine/core/info_requests.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/text/text_padded.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int BUILD_BYTES = 1024;
constexpr int CATALOG_BYTES = 255;
constexpr int32_t SQL_ATTR_CURRENT_CATALOG_ = 109;
constexpr uint32_t CATALOG_DBMS = DBMS_SQLSERVER | DBMS_SYBASE | DBMS_NETEZZA;
constexpr std::string_view k_prefix = "DRIVER=SQL;CONOPTS=(";
constexpr std::string_view k_special = "{}[](),;?*=!@'\"";

// A bounded text builder: once a piece does not fit, it stays failed.
class builder {
public:
    explicit builder(char* buf) : buf_(buf) {}
    void put(std::string_view s) {
        if (failed_ || s.size() > static_cast<size_t>(BUILD_BYTES - used_)) {
            failed_ = true;
            return;
        }
        std::memcpy(buf_ + used_, s.data(), s.size());
        used_ += static_cast<int>(s.size());
    }
    // The value in braces, each '}' doubled.
    void braced(std::string_view v) {
        put("{");
        doubled(v);
        put("}");
    }
    void doubled(std::string_view v) {
        for (char ch : v) put(ch == '}' ? std::string_view("}}") : std::string_view(&ch, 1));
    }
    // A value by the brace rule.
    void value(std::string_view v) {
        const bool already = !v.empty() && v.front() == '{';
        if (!already && v.find_first_of(k_special) != std::string_view::npos)
            braced(v);
        else
            put(v);
    }
    bool failed() const { return failed_; }
    int used() const { return used_; }
    std::string_view text() const { return {buf_, static_cast<size_t>(used_)}; }

private:
    char* buf_;
    int used_ = 0;
    bool failed_ = false;
};

std::string_view copy_of(const optentry* e) {
    if (!e || !e->present || !e->value || !e->value->dbms_copy.text || e->value->dbms_copy.length <= 0) return {};
    return {e->value->dbms_copy.text, static_cast<size_t>(e->value->dbms_copy.length)};
}
// The connect keeps the completed connection string as the copy with two
// bytes more (zeros); they are no part of the text.
std::string_view connect_string_of(const optentry* e) {
    std::string_view copy = copy_of(e);
    if (copy.size() >= 2 && copy[copy.size() - 1] == '\0' && copy[copy.size() - 2] == '\0')
        copy.remove_suffix(2);
    return copy;
}
std::string_view value_of(const optentry* e) {
    const char* t = nullptr;
    int32_t n = 0;
    if (!e || !e->present || !option_text(e, &t, &n) || n <= 0) return {};
    return {t, static_cast<size_t>(n)};
}

bool keyword_is(std::string_view key, std::string_view word) {
    return text_equal_nocase(key.data(), static_cast<int32_t>(key.size()), word.data(),
                             static_cast<int32_t>(word.size())) == 1;
}

// The length of a braced value at the start of s, '}}' inside counting as
// one brace; the whole of s when the closing brace is missing.
size_t braced_length(std::string_view s) {
    size_t i = 1;
    while (i < s.size()) {
        if (s[i] == '}') {
            if (i + 1 < s.size() && s[i + 1] == '}') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// Rewrites a connect string keyword by keyword, each value by the brace
// rule. The password's extent is known from the PWD option: a password may
// hold a ';' that a plain split would take for the end of its attribute.
void put_connect_string(builder& b, std::string_view cs, std::string_view pwd) {
    size_t at = 0;
    bool first = true;
    while (at < cs.size()) {
        const size_t eq = cs.find('=', at);
        const size_t semi = cs.find(';', at);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A piece without a value stands as it is.
            const size_t end = semi == std::string_view::npos ? cs.size() : semi;
            if (end > at) {
                if (!first) b.put(";");
                b.put(cs.substr(at, end - at));
                first = false;
            }
            at = end + 1;
            continue;
        }
        const std::string_view key = cs.substr(at, eq - at);
        const std::string_view rest = cs.substr(eq + 1);
        size_t vlen;
        if (!rest.empty() && rest.front() == '{')
            vlen = braced_length(rest);
        else if (keyword_is(key, "PWD") && !pwd.empty() && rest.substr(0, pwd.size()) == pwd)
            vlen = pwd.size();
        else
            vlen = std::min(rest.find(';'), rest.size());
        if (!first) b.put(";");
        b.put(key);
        b.put("=");
        b.value(rest.substr(0, vlen));
        first = false;
        at = eq + 1 + vlen;
        if (at < cs.size() && cs[at] == ';') ++at;
    }
    // A string the driver completed ends in ';': kept, so an export of a
    // string that needs no braces is that string.
    if (!cs.empty() && cs.back() == ';' && !first) b.put(";");
}

// Text in the session encoding into UTF-16 through the engine's
// transcoder; the length in units, or -1 when it cannot be converted.
int32_t to_utf16(const engine_ctx* ctx, std::string_view text, char16_t* out, int capacity_bytes) {
    host_transcoder* tc = ctx ? ctx->tc_session_to_utf16 : nullptr;
    if (!tc) return -1;
    int64_t produced = 0;
    transcode_status st{};
    const int32_t rc = tc->ops->convert(tc, text.data(), static_cast<int64_t>(text.size()), out, capacity_bytes,
                                        &produced, &st);
    if (rc != 0) return -1;
    return static_cast<int32_t>(produced / 2);
}

void wipe(void* p, size_t n) {
    volatile auto* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

int32_t export_connection_string(dbms_vector* vector, library_request* request, info_answer* answer) {
    conn_block* conn = request->conn;
    auto* block = static_cast<char*>(pool_alloc(conn->pool, EXPORT_BLOCK_BYTES, 0));
    if (!block) return X_ENOMEM;
    answer->block = block;
    answer->inner_text = reinterpret_cast<char16_t*>(block + EXPORT_INNER_AT);
    answer->full_text = reinterpret_cast<char16_t*>(block + EXPORT_FULL_AT);

    auto generic = vector->op<eng_connect_string_fn>(SLOT_ENG_CONNECT_STRING);
    int32_t generic_length = 0;
    int32_t rc = generic ? generic(vector, &conn->libname_opts, 0, block, EXPORT_GENERIC_BYTES, &generic_length)
                         : ENG_NO_CONNECT_STRING;
    if (rc != 0) {
        pool_free(conn->pool, block, EXPORT_BLOCK_BYTES);
        answer->block = nullptr;
        answer->inner_text = nullptr;
        return rc;
    }
    answer->generic_length = generic_length;

    const optpair* opts = &conn->libname_opts;
    const auto* record = static_cast<const dbconstr*>(conn->pdbconstr);
    const uint32_t dbms_type = record && record->dbms_info ? record->dbms_info->dbms_type : 0;
    const bool catalog_dbms = record && (dbms_type & CATALOG_DBMS);

    char text[BUILD_BYTES];
    builder b(text);
    b.put(k_prefix);
    b.put("DRIVER=MSSQLSVR;");
    if (const optentry* np = option_entry(opts, LIB_NOPROMPT); np && np->present) {
        b.put("CONOPTS=(");
        put_connect_string(b, connect_string_of(np), copy_of(option_entry(opts, LIB_PWD)));
        b.put(");");
    } else {
        b.put("CONOPTS={DSN=");
        b.doubled(copy_of(option_entry(opts, LIB_DB)));
        b.put("};");
        if (const optentry* uid = option_entry(opts, LIB_UID); uid && uid->present) {
            b.put("UID=");
            b.braced(copy_of(uid));
            b.put(";");
        }
        if (const optentry* pwd = option_entry(opts, LIB_PWD); pwd && pwd->present) {
            b.put("PWD=");
            b.braced(copy_of(pwd));
            b.put(";");
        }
        const optentry* program = option_entry(opts, LIB_PROGRAM_NAME);
        if (!program || !program->present) {
            b.put("ApplicationName={ZOR};");
        } else if (!value_of(program).empty()) {
            b.put("ApplicationName=");
            b.braced(value_of(program));
            b.put(";");
        }
        if (const std::string_view schema = value_of(option_entry(opts, LIB_SCHEMA)); !schema.empty()) {
            b.put("SCHEMA=");
            b.braced(schema);
            b.put(";");
        }
    }
    b.put("CATALOG=");
    const int catalog_at = b.used();
    if (!record) {
        b.put("*");
    } else if (catalog_dbms) {
        char catalog[CATALOG_BYTES + 1] = {};
        diag_record diag{};
        diag.msg_text = conn->error.diag_text;
        diag.msg_length = &conn->error.diag_length;
        const int32_t crc = odbc_call<ov_getconnectattr_fn>(module_host(), OV_SQLGETCONNECTATTR, record->hdbc,
                                                            SQL_ATTR_CURRENT_CATALOG_, catalog, CATALOG_BYTES, &diag);
        const std::string_view libref(request->libref,
                                      static_cast<size_t>(text_trimmed_length(request->libref, sizeof request->libref)));
        if (crc == 0 || crc == 1) {
            b.put("(");
            b.put(libref);
            b.put("=");
            b.put(std::string_view(catalog, strnlen(catalog, CATALOG_BYTES)));
            b.put(")");
        } else {
            b.put("*");
        }
    } else {
        b.put(std::string_view(request->libref,
                               static_cast<size_t>(text_trimmed_length(request->libref, sizeof request->libref))));
    }
    b.put(")");

    if (b.failed()) {
        // Cutting a connection string would change what it connects to.
        rc = TC_TOOSMALL;
    } else {
        const engine_ctx* ctx = static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
        const std::string_view full = b.text();
        const int32_t full_units = to_utf16(ctx, full, answer->full_text, EXPORT_WIDE_BYTES);
        answer->full_length = full_units < 0 ? 0 : full_units;
        std::string_view inner = full.substr(k_prefix.size(), full.size() - k_prefix.size() - 1);
        char inner_text[BUILD_BYTES];
        if (catalog_dbms) {
            const size_t cut = static_cast<size_t>(catalog_at) - k_prefix.size();
            std::memcpy(inner_text, inner.data(), cut);
            inner_text[cut] = '*';
            inner = std::string_view(inner_text, cut + 1);
        }
        const int32_t inner_units = to_utf16(ctx, inner, answer->inner_text, EXPORT_WIDE_BYTES);
        answer->inner_length = inner_units < 0 ? 0 : inner_units;
        wipe(inner_text, sizeof inner_text);
    }
    wipe(text, sizeof text);
    if (rc != 0) {
        wipe(block, EXPORT_BLOCK_BYTES);
        pool_free(conn->pool, block, EXPORT_BLOCK_BYTES);
        answer->block = nullptr;
        answer->inner_text = nullptr;
        answer->full_text = nullptr;
    }
    return rc;
}
