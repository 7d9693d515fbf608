// dulibinfo, dufreeinfo, yoeinfs, yoeinfr and dugetinfo.
#include "engine/core/info_requests.h"

#include <algorithm>
#include <cstring>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

// Title of the library record; dulibinfo takes its length with strlen.
constexpr const char* k_lib_title = "SQLSRV ZORLINK ENGINE LIB INFO";
// The SQLGetInfo types SQL_DRIVER_VER and SQL_DBMS_VER, which add_version queries for the version
// pairs.
constexpr int32_t SQL_DRIVER_VER_ = 7;
constexpr int32_t SQL_DBMS_VER_ = 18;
constexpr int VERSION_BYTES = 128;
constexpr int LABEL_BYTES = 256;

// The pool kept in the vector's SLOT_ENG_POOL; dulibinfo allocates from it, and dufreeinfo frees
// into the same pool.
host_pool* engine_pool(const dbms_vector* v) { return static_cast<host_pool*>(v->slot(SLOT_ENG_POOL)); }

// Copies texts one after another into the record's text area; each copy
// blanks the rest of the area.
class text_area {
public:
    // at is the first byte after the title; the area spans LIBINFO_TEXT_AREA bytes from there.
    explicit text_area(char* at) : base_(at) {}
    const char* put(const char* text, int32_t length) {
        // Lengths are clamped to the space left. With 10 bytes free, a 25-byte text keeps its
        // first 10 and later texts get 0; a negative length also counts as 0.
        const int32_t n = std::clamp(length, 0, LIBINFO_TEXT_AREA - used_);
        char* at = base_ + used_;
        if (n > 0) std::memcpy(at, text, static_cast<size_t>(n));
        used_ += n;
        // The blanks go only after the new text, because used_ never shrinks; once the area is
        // full this sets no bytes.
        std::memset(base_ + used_, ' ', static_cast<size_t>(LIBINFO_TEXT_AREA - used_));
        last_length_ = n;
        // The returned pointer is the text's start even when nothing fit. Texts are not
        // terminated, so readers take last_length as the size.
        return at;
    }
    int32_t last_length() const { return last_length_; }

private:
    char* base_;
    int32_t used_ = 0;
    int32_t last_length_ = 0;
};

void add_pair(libinfo* r, text_area& area, const char* label, int32_t label_length, const char* value,
              int32_t value_length) {
    // The pair goes at pair_count, label first and then value, both stored in the text area;
    // pair_count_again is kept equal to pair_count.
    libinfo_pair& p = r->pairs[r->pair_count];
    p.label = area.put(label, label_length);
    p.label_length = area.last_length();
    p.value = area.put(value, value_length);
    p.value_length = area.last_length();
    r->pair_count_again = ++r->pair_count;
}

// Null when the table has no entry n and when the entry is not marked present.
const optentry* present_entry(const optpair* pair, int n) {
    const optentry* e = option_entry(pair, n);
    return e && e->present ? e : nullptr;
}

// SQLGetInfo of a version text through the traced service: 0 or 1 with a
// non-empty text adds the pair.
void add_version(conn_block* conn, libinfo* r, text_area& area, const char* label, int32_t info_type) {
    char text[VERSION_BYTES] = {};
    int16_t length = 0;
    diag_record diag{};
    // Diagnostics go into the connection's error record rather than a local buffer.
    diag.msg_text = conn->error.diag_text;
    diag.msg_length = &conn->error.diag_length;
    const int32_t rc = odbc_call<ov_getinfo_fn>(module_host(), OV_SQLGETINFO, conn, info_type, text,
                                                VERSION_BYTES, &length, &diag);
    if (rc != 0 && rc != 1) return;
    // A reported length beyond the buffer is cut to 127, so a truncated answer stays within text;
    // a negative length becomes 0 and adds no pair.
    const int32_t n = std::clamp<int32_t>(length, 0, VERSION_BYTES - 1);
    if (n > 0) add_pair(r, area, label, static_cast<int32_t>(std::strlen(label)), text, n);
}

// Builds the record with the title from the pool. A complete record answers
// 0, whatever the version queries on the way answered.
int32_t build_info(conn_block* conn, host_pool* pool, const char* title, int32_t title_length, libinfo** out) {
    *out = nullptr;
    const host_vector* hv = module_host();
    char label[LABEL_BYTES];
    int32_t label_length = 0;
    // A code of 2 or more ends the build before any allocation; 0 and 1 go on with the label the
    // host returned.
    const int32_t rc = host_call<svc::get_msg_text>(hv, 591, 81, label, LABEL_BYTES, &label_length);
    if (rc >= 2) return rc;
    // The returned length is clamped to the buffer before it is copied into the area.
    label_length = std::clamp(label_length, 0, LABEL_BYTES);

    // The block is sized as the title plus LIBINFO_FIXED_BYTES, and the title and every text go
    // into it, so dufreeinfo and yoeinfr free it in one call.
    auto* r = static_cast<libinfo*>(pool_alloc(pool, title_length + LIBINFO_FIXED_BYTES, POOL_ZERO6));
    if (!r) return X_ENOMEM;
    char* title_at = r->texts;
    std::memcpy(title_at, title, static_cast<size_t>(title_length));
    r->title = title_at;
    r->title_length = title_length;
    text_area area(title_at + title_length);
    // An empty put blanks the whole area before any pair is added.
    area.put("", 0);

    const optpair* opts = conn ? &conn->libname_opts : nullptr;
    // The first of them that holds a name: a data source without schemas
    // stores an empty user name, which would show a label with nothing.
    for (const int entry : {LIB_SCHEMA, LIB_DEFAULT_SCHEMA, LIB_UID}) {
        const char* owner_text = nullptr;
        int32_t owner_length = 0;
        const optentry* owner = present_entry(opts, entry);
        // An option that is not given, has no text, or has an empty text is passed over for the
        // next candidate.
        if (!owner || !option_text(owner, &owner_text, &owner_length) || owner_length <= 0) continue;
        add_pair(r, area, label, label_length, owner_text, owner_length);
        break;
    }

    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    // Without the connection record no version or driver pair is added, and the record holds only
    // the title and any owner pair.
    if (record) {
        add_version(conn, r, area, "Server version: ", SQL_DBMS_VER_);
        add_version(conn, r, area, "SQL Driver version: ", SQL_DRIVER_VER_);
        // The driver of this library's own connection, not the newest
        // record that another library added to the engine's list.
        const dbms_info* info = record->dbms_info;
        // The name length is also bounded by the field's size, so a larger reported length cannot
        // read past driver_name.
        if (info && info->driver_name_length > 0) {
            const char* name = "ODBC Driver name: ";
            add_pair(r, area, name, static_cast<int32_t>(std::strlen(name)), info->driver_name,
                     std::min<int32_t>(info->driver_name_length, sizeof info->driver_name));
        }
    }
    *out = r;
    return 0;
}

// False when the host has no trace table; otherwise the byte at TRACE_DRIVER decides.
bool driver_trace_on() {
    const host_vector* hv = module_host();
    return hv->trace && hv->trace->bytes[TRACE_DRIVER] != 0;
}

}  // namespace

// Without a request there is no connection, so the record holds the title alone.
int32_t dulibinfo(dbms_vector* vector, library_request* request, libinfo** record) {
    const auto title_length = static_cast<int32_t>(std::strlen(k_lib_title));
    return build_info(request ? request->conn : nullptr, engine_pool(vector), k_lib_title, title_length, record);
}

// Always answers 0. The record must have come from this vector's pool, because that is where it is
// freed.
int32_t dufreeinfo(dbms_vector* vector, libinfo* record) {
    pool_free(engine_pool(vector), record, -1, POOL_FREE_UNSIZED);
    return 0;
}

int32_t yoeinfs(member_request* request, libinfo** record) {
    const host_vector* hv = module_host();
    if (driver_trace_on()) host_call<svc::trace_printf>(hv, "%s: %s", "SQLSRV", "yoeinfs()");
    char title[1024];
    int32_t n = host_call<svc::snprintf>(hv, title, static_cast<int32_t>(sizeof title), "%.*s MEMBER INFO",
                                          request->member_name_length, request->member_name);
    // Clamped so that a negative result gives an empty title and an oversize one stays within the
    // 1024-byte buffer, at most 1023 bytes.
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(sizeof title) - 1);
    return build_info(request->conn, request->pool, title, n, record);
}

// A null request returns its error code before any trace or free.
int32_t yoeinfr(member_request* request, libinfo* record) {
    if (!request) return static_cast<int32_t>(0x80003815u);  // no member request
    if (driver_trace_on()) host_call<svc::trace_printf>(module_host(), "%s: %s", "SQLSRV", "yoeinfr()");
    // Freed into the member request's pool, the same pool yoeinfs built the record from.
    pool_free(request->pool, record, -1, POOL_FREE_UNSIZED);
    return 0;
}

// Only types 1, 4, 11 and 12 are answered, and every other type gets X_ENOSUP; type 12 only sets
// inner_length.
int32_t dugetinfo(dbms_vector* vector, library_request* request, int32_t type, info_answer* answer) {
    switch (type) {
    case 12:
        answer->inner_length = 123;
        return 0;
    case 11:
        return vector->op<eng_info_text_fn>(SLOT_ENG_INFO_TEXT)(vector, "ZORLINK to MS SQL Server", answer);
    case 4:
        return vector->op<eng_info_default_fn>(SLOT_ENG_INFO_DEFAULT)(answer, request, vector);
    case 1:
        return export_connection_string(vector, request, answer);
    default:
        return X_ENOSUP;
    }
}
