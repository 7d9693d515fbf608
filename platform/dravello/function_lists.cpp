// DRAVELLO's SQL_FUNCTIONS parse and the external function list.
#include "platform/dravello/function_lists.h"

#include <climits>
#include <cstring>
#include <string>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/option_tokenizer.h"
#include "platform/host/standin_services.h"

namespace {

// Leaves room for the built-in rows the driver may add behind the list.
constexpr int64_t k_rows_max = INT32_MAX / 2;

bool ascii_alpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool host_name(const char* s, int32_t n, int32_t max) {
    if (n < 1 || n > max || ascii_digit(static_cast<unsigned char>(s[0]))) return false;
    for (int32_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!ascii_alpha(c) && !ascii_digit(c) && c != '_') return false;
    }
    return true;
}

void copy_upper(char* to, const char* from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) to[i] = ascii_upper(from[i]);
    to[n] = 0;
}

int32_t find_char(const char* s, int32_t n, char c) {
    const void* at = n > 0 ? std::memchr(s, c, static_cast<size_t>(n)) : nullptr;
    return at ? static_cast<int32_t>(static_cast<const char*>(at) - s) : -1;
}

int32_t trimmed_length(const char* s, int32_t n) {
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

const host_vector* host() { return module_host(); }

void set_params(const std::string& a) { host_call<svc::set_msg_params>(host(), 1, a.data(), static_cast<int32_t>(a.size())); }
void set_params(const std::string& a, const std::string& b) {
    host_call<svc::set_msg_params>(host(), 2, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                   static_cast<int32_t>(b.size()));
}
void set_params(const std::string& a, const std::string& b, const std::string& c) {
    host_call<svc::set_msg_params>(host(), 3, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                   static_cast<int32_t>(b.size()), c.data(), static_cast<int32_t>(c.size()));
}

// An open host data set, closed when it goes.
class data_set_reader {
public:
    ~data_set_reader() {
        if (handle_) host_call<svc::standin_data_set_close>(host(), handle_);
    }
    int32_t open(const char* libref, const char* member) {
        return host_call<svc::standin_data_set_open>(host(), libref, static_cast<int32_t>(std::strlen(libref)), member,
                                                     static_cast<int32_t>(std::strlen(member)), &handle_);
    }
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

struct list_columns {
    int32_t name = -1;
    int32_t text = -1;
    int32_t kind = -1;  // optional
    int64_t rows = 0;
};

// Opens libref.member and finds the list's columns.
int32_t open_list(const char* libref, const char* member, data_set_reader* reader, list_columns* cols) {
    const std::string label = std::string(libref) + "." + member;
    int32_t rc = reader->open(libref, member);
    if (rc == HOST_ENOTFOUND) {
        set_params(label);
        return DV_FNLIST_NOTFOUND;
    }
    if (rc != 0) return rc;
    int32_t count = 0;
    rc = host_call<svc::standin_data_set_shape>(host(), reader->handle(), &cols->rows, &count);
    for (int32_t c = 0; rc == 0 && c < count; ++c) {
        const char* name = nullptr;
        int32_t length = 0;
        int32_t numeric = 0;
        rc = host_call<svc::standin_data_set_column>(host(), reader->handle(), c, &name, &length, &numeric);
        if (rc != 0) break;
        if (dv_same_word(name, length, FNLIST_COLUMN_NAME, sizeof FNLIST_COLUMN_NAME - 1) && !numeric) cols->name = c;
        if (dv_same_word(name, length, FNLIST_COLUMN_TEXT, sizeof FNLIST_COLUMN_TEXT - 1) && !numeric) cols->text = c;
        if (dv_same_word(name, length, FNLIST_COLUMN_KIND, sizeof FNLIST_COLUMN_KIND - 1) && numeric) cols->kind = c;
    }
    if (rc != 0) return rc;
    const char* missing = cols->name < 0 ? FNLIST_COLUMN_NAME : cols->text < 0 ? FNLIST_COLUMN_TEXT : nullptr;
    if (missing) {
        set_params(label, missing);
        return DV_FNLIST_FORM;
    }
    return cols->rows > k_rows_max ? HOST_EREFUSED : 0;
}

struct cell {
    const char* text = nullptr;
    int32_t length = 0;
    double number = 0;
    int32_t missing = 0;
};

int32_t read_cell(void* handle, int64_t row, int32_t column, cell* out) {
    return host_call<svc::standin_data_set_cell>(host(), handle, row, column, &out->text, &out->length, &out->number,
                                                 &out->missing);
}

bool plain_text(const char* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool open_escape(const char* s, int32_t n) {
    return n >= 3 && s[0] == '{' && ascii_upper(s[1]) == 'F' && ascii_upper(s[2]) == 'N' && find_char(s, n, '}') < 0;
}

// One data-set row into one map row; the reason of a refusal otherwise.
const char* put_row(const cell& name, const cell& text, const cell* kind, func_map_row* row) {
    const int32_t name_length = trimmed_length(name.text, name.length);
    const int32_t text_length = trimmed_length(text.text, text.length);
    if (!host_name(name.text, name_length, FUNC_NAME_BYTES))
        return "the function name must have 1 to 32 letters, digits or underscores.";
    if (text_length < 1 || text_length > FUNC_TEXT_BYTES || !plain_text(text.text, text_length))
        return "the SQL text must have 1 to 52 characters and no control characters.";
    int32_t k = FNKIND_ARGUMENTS;
    if (kind && !kind->missing) {
        const double v = kind->number;
        if (v != FNKIND_ARGUMENTS && v != FNKIND_AGGREGATE && v != FNKIND_COMPLETE)
            return "the function kind must be 2, 4 or 5.";
        k = static_cast<int32_t>(v);
    }
    std::memset(row, 0, sizeof *row);
    for (int32_t i = 0; i < name_length; ++i) row->host_name[i] = ascii_upper(name.text[i]);
    row->host_name_len = name_length;
    std::memcpy(row->dbms_text, text.text, static_cast<size_t>(text_length));
    row->dbms_text_len = text_length;
    row->kind = k;
    row->escape = open_escape(text.text, text_length) ? 1 : 0;
    row->function_id = 0;
    return nullptr;
}

bool terminated_within(const char* s, size_t max) { return s && strnlen(s, max + 1) <= max; }

}  // namespace

int32_t eng_parse_sql_functions(sql_functions_request* request) {
    if (!request) return HOST_EBADARG;
    request->kind = SQLFN_BUILTIN;
    request->libref[0] = 0;
    request->member[0] = 0;
    const optpair* pair = request->options;
    if (!pair || !pair->driver_table || request->option_index < 0 || request->option_index >= pair->driver_count)
        return HOST_EBADARG;
    const optentry& entry = pair->driver_table[request->option_index];
    if (!entry.present || !entry.value || !entry.value->value.text) return 0;
    const char* text = entry.value->value.text;
    const auto length =
        static_cast<int32_t>(strnlen(text, static_cast<size_t>(entry.value->value.length > 0 ? entry.value->value.length : 0)));

    if (dv_same_word(text, length, "ALL", 3)) {
        request->kind = SQLFN_ALL;
        return 0;
    }
    const int32_t equals = find_char(text, length, '=');
    int32_t kind = SQLFN_BUILTIN;
    if (equals >= 0 && dv_same_word(text, equals, "EXTERNAL_REPLACE", 16)) kind = SQLFN_EXTERNAL_REPLACE;
    if (equals >= 0 && dv_same_word(text, equals, "EXTERNAL_APPEND", 15)) kind = SQLFN_EXTERNAL_APPEND;
    if (kind == SQLFN_BUILTIN) return OPT_BADVALUE;
    const char* rest = text + equals + 1;
    const int32_t rest_length = length - equals - 1;
    const int32_t dot = find_char(rest, rest_length, '.');
    if (dot < 0 || !host_name(rest, dot, FNLIST_LIBREF_MAX) ||
        !host_name(rest + dot + 1, rest_length - dot - 1, FNLIST_MEMBER_MAX))
        return OPT_BADVALUE;
    copy_upper(request->libref, rest, dot);
    copy_upper(request->member, rest + dot + 1, rest_length - dot - 1);
    request->kind = kind;
    return 0;
}

int32_t eng_fnlist_open(const char* libref, const char* member, host_pool* pool, fnlist_record* list) {
    if (!list || !terminated_within(libref, FNLIST_LIBREF_MAX) || !terminated_within(member, FNLIST_MEMBER_MAX) ||
        !libref[0] || !member[0])
        return HOST_EBADARG;
    data_set_reader reader;
    list_columns cols;
    const int32_t rc = open_list(libref, member, &reader, &cols);
    if (rc != 0) return rc;
    list->row_count = static_cast<int32_t>(cols.rows);
    list->rows = nullptr;
    std::strcpy(list->libref, libref);
    std::strcpy(list->member, member);
    list->pool = pool;
    list->opened = 1;
    return 0;
}

int32_t eng_fnlist_read(fnlist_record* list) {
    if (!list || list->opened != 1 || list->row_count < 0 || (list->row_count > 0 && !list->rows)) return HOST_EBADARG;
    data_set_reader reader;
    list_columns cols;
    int32_t rc = open_list(list->libref, list->member, &reader, &cols);
    if (rc != 0) return rc;
    const std::string label = std::string(list->libref) + "." + list->member;
    if (cols.rows != list->row_count) {
        set_params(label);
        return DV_FNLIST_CHANGED;
    }
    for (int64_t r = 0; rc == 0 && r < cols.rows; ++r) {
        cell name, text, kind;
        rc = read_cell(reader.handle(), r, cols.name, &name);
        if (rc == 0) rc = read_cell(reader.handle(), r, cols.text, &text);
        if (rc == 0 && cols.kind >= 0) rc = read_cell(reader.handle(), r, cols.kind, &kind);
        if (rc != 0) break;
        if (const char* reason = put_row(name, text, cols.kind >= 0 ? &kind : nullptr, &list->rows[r])) {
            set_params(label, std::to_string(r + 1), reason);
            rc = DV_FNLIST_ROW;
        }
    }
    return rc;
}
