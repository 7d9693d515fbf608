// The decorating odbc_vector (emulating_vector.h).
#include "platform/emulate/emulating_vector.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "host/host_services.h"
#include "platform/host/standin.h"

namespace emulate {
namespace {

struct binding {
    int32_t c_type = 0;
    void* target = nullptr;
    int64_t length = 0;
    int64_t* indicator = nullptr;
};

// A type list served in place of the real one, on one statement handle.
struct type_cursor {
    std::map<int32_t, binding> bindings;
    size_t next_row = 0;
};

struct state {
    bool bound = false;
    answers a;
    const odbc_vector* real_block = nullptr;  // the module's own, bound again at unbind
    odbc_vector real{};
    odbc_vector own{};
    std::mutex mutex;  // guards cursors
    std::map<void*, type_cursor> cursors;
};
state g;

template <typename Fn>
Fn real_slot(int slot) {
    return reinterpret_cast<Fn>(g.real.slot[slot]);
}

void forget_cursor(void* hstmt) {
    std::lock_guard lock(g.mutex);
    g.cursors.erase(hstmt);
}

int32_t getinfo(conn_block* conn, int32_t info_type, void* buffer, int32_t capacity, int16_t* length,
                diag_record* diag) {
    info_value named;
    const info_value* v = nullptr;
    if (info_type == SQL_DATA_SOURCE_NAME) {
        named = text(g.a.data_source_name);
        v = &named;
    } else if (auto it = g.a.info.find(info_type); it != g.a.info.end()) {
        v = &it->second;
    }
    if (!v) return real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, buffer, capacity, length, diag);
    if (!buffer) return SQL_ERROR;
    if (!v->is_text) {
        std::memcpy(buffer, &v->number, static_cast<size_t>(v->width));
        if (length) *length = static_cast<int16_t>(v->width);
        return SQL_SUCCESS;
    }
    if (capacity <= 0) return SQL_ERROR;
    const auto full = static_cast<int32_t>(v->text.size());
    const int32_t n = full < capacity ? full : capacity - 1;
    std::memcpy(buffer, v->text.data(), static_cast<size_t>(n));
    static_cast<char*>(buffer)[n] = 0;
    if (length) *length = static_cast<int16_t>(full);
    if (n < full) {
        if (diag) std::memcpy(diag->sqlstate, "01004", 6);
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

int32_t getfunctions(void* hdbc, int32_t function_id, uint16_t* supported, diag_record* diag) {
    auto it = g.a.functions.find(function_id);
    if (it == g.a.functions.end())
        return real_slot<ov_getfunctions_fn>(OV_SQLGETFUNCTIONS)(hdbc, function_id, supported, diag);
    *supported = it->second ? SQL_TRUE : SQL_FALSE;
    return SQL_SUCCESS;
}

int32_t gettypeinfo(void* hstmt, int32_t data_type, diag_record* diag) {
    if (!g.a.types || data_type != SQL_ALL_TYPES)
        return real_slot<ov_gettypeinfo_fn>(OV_SQLGETTYPEINFO)(hstmt, data_type, diag);
    std::lock_guard lock(g.mutex);
    g.cursors[hstmt] = type_cursor{};
    return SQL_SUCCESS;
}

int32_t bindcol(void* hstmt, int32_t column, int32_t c_type, void* target, int64_t length, int64_t* indicator,
                diag_record* diag) {
    {
        std::lock_guard lock(g.mutex);
        if (auto it = g.cursors.find(hstmt); it != g.cursors.end()) {
            it->second.bindings[column] = binding{c_type, target, length, indicator};
            return SQL_SUCCESS;
        }
    }
    return real_slot<ov_bindcol_fn>(OV_SQLBINDCOL)(hstmt, column, c_type, target, length, indicator, diag);
}

void put_text(const binding& b, const std::optional<std::string>& v) {
    if (!v) {
        if (b.indicator) *b.indicator = SQL_NULL_DATA;
        return;
    }
    if (b.length > 0) {
        const auto size = static_cast<int64_t>(v->size());
        const int64_t n = size < b.length ? size : b.length - 1;
        std::memcpy(b.target, v->data(), static_cast<size_t>(n));
        static_cast<char*>(b.target)[n] = 0;
    }
    if (b.indicator) *b.indicator = static_cast<int64_t>(v->size());
}

template <typename V>
void put_number(const binding& b, const std::optional<V>& v) {
    if (!v) {
        if (b.indicator) *b.indicator = SQL_NULL_DATA;
        return;
    }
    if (b.c_type == SQL_C_SSHORT || b.c_type == SQL_C_SHORT) {
        const auto n = static_cast<int16_t>(*v);
        std::memcpy(b.target, &n, sizeof n);
        if (b.indicator) *b.indicator = sizeof n;
    } else {
        const auto n = static_cast<int32_t>(*v);
        std::memcpy(b.target, &n, sizeof n);
        if (b.indicator) *b.indicator = sizeof n;
    }
}

void put_row(const type_cursor& c, const type_row& r) {
    for (const auto& [column, b] : c.bindings) {
        switch (column) {
            case 1: put_text(b, r.type_name); break;
            case 2: put_number(b, r.data_type); break;
            case 3: put_number(b, r.column_size); break;
            case 4: put_text(b, r.literal_prefix); break;
            case 5: put_text(b, r.literal_suffix); break;
            case 6: put_text(b, r.create_params); break;
            case 11: put_number(b, r.fixed_prec_scale); break;
            case 15: put_number(b, r.max_scale); break;
            default:
                if (b.indicator) *b.indicator = SQL_NULL_DATA;
                break;
        }
    }
}

int32_t fetch(stmt_ctx* ctx, void* hstmt, diag_record* diag) {
    {
        std::lock_guard lock(g.mutex);
        if (auto it = g.cursors.find(hstmt); it != g.cursors.end()) {
            type_cursor& c = it->second;
            if (c.next_row >= g.a.types->size()) return SQL_NO_DATA;
            put_row(c, (*g.a.types)[c.next_row++]);
            return SQL_SUCCESS;
        }
    }
    return real_slot<ov_fetch_fn>(OV_SQLFETCH)(ctx, hstmt, diag);
}

int32_t freestmt(conn_block* conn, void* hstmt, int32_t option, int32_t number, diag_record* diag) {
    // The list and its bindings (never passed on) are gone with any free.
    forget_cursor(hstmt);
    return real_slot<ov_freestmt_fn>(OV_SQLFREESTMT)(conn, hstmt, option, number, diag);
}

// The text to run, or null when the driver's own stands.
bool rewritten(const char* text, int32_t length, std::string* out) {
    if (!g.a.rewrite || !text) return false;
    const size_t n = length >= 0 ? static_cast<size_t>(length) : std::strlen(text);
    std::optional<std::string> t = g.a.rewrite(std::string_view(text, n));
    if (!t) return false;
    *out = std::move(*t);
    return true;
}

int32_t prepare(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, diag_record* diag) {
    forget_cursor(hstmt);
    std::string own;
    if (!rewritten(text, length, &own)) return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, text, length, diag);
    return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, own.c_str(), static_cast<int32_t>(own.size()),
                                                      diag);
}

int32_t execdirect(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                   int32_t display_length, diag_record* diag) {
    forget_cursor(hstmt);
    std::string own;
    if (!rewritten(text, length, &own))
        return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, text, length, display, display_length,
                                                                diag);
    if (display_length == 0) {
        display = text;
        display_length = length >= 0 ? length : static_cast<int32_t>(std::strlen(text));
    }
    return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, own.c_str(), static_cast<int32_t>(own.size()),
                                                            display, display_length, diag);
}

int32_t gtsch(void* hstmt, optpair* libname_opts, host_pool* pool) {
    return g.a.default_schema(hstmt, libname_opts, pool);
}
int32_t gssv(void* hstmt, uint32_t* dbms_type) { return g.a.server_edition(hstmt, dbms_type); }

}  // namespace

info_value text(std::string s) {
    info_value v;
    v.is_text = true;
    v.text = std::move(s);
    return v;
}
info_value u16(uint32_t n) {
    info_value v;
    v.number = n;
    v.width = 2;
    return v;
}
info_value u32(uint32_t n) {
    info_value v;
    v.number = n;
    return v;
}

int32_t bind(answers a) {
    if (g.bound) return -1;
    void* const* table = standin::host()->groups[ODBC_SERVICE_GROUP];
    if (!table) return -1;
    const auto* real = reinterpret_cast<const odbc_vector*>(table - 3);
    if (!real->slot[OV_SQLGETINFO]) return -1;
    g.real_block = real;
    g.real = *real;
    g.a = std::move(a);
    g.cursors.clear();
    g.own = g.real;
    g.own.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&getinfo);
    g.own.slot[OV_SQLGETFUNCTIONS] = reinterpret_cast<const void*>(&getfunctions);
    g.own.slot[OV_SQLGETTYPEINFO] = reinterpret_cast<const void*>(&gettypeinfo);
    g.own.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&bindcol);
    g.own.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&fetch);
    g.own.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&freestmt);
    g.own.slot[OV_SQLPREPARE] = reinterpret_cast<const void*>(&prepare);
    g.own.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&execdirect);
    if (g.a.default_schema) g.own.slot[OV_DU_GTSCH] = reinterpret_cast<const void*>(&gtsch);
    if (g.a.server_edition) g.own.slot[OV_DU_GSSV] = reinterpret_cast<const void*>(&gssv);
    g.bound = true;
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &g.own);
    return 0;
}

void unbind() {
    if (!g.bound) return;
    // The real vector again, as the engine bound it.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, g.real_block);
    g.bound = false;
    g.a = answers{};
    std::lock_guard lock(g.mutex);
    g.cursors.clear();
}

bool bound() { return g.bound; }
const answers& current() { return g.a; }
const odbc_vector& real() { return g.real; }

void override_slot(int slot, const void* fn) {
    if (slot >= 0 && slot < ODBC_VECTOR_SLOTS && fn) g.own.slot[slot] = fn;
}

}  // namespace emulate
