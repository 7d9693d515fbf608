// The comment prefix: the value of the macro variable SQLSERVER_SQL_COMMENT
// goes in front of every prepared or directly executed statement as
// "/* value */ ", so that the DBMS's own statement logs show where a
// statement came from.
#include <sql.h>

#include <cstring>

#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/sql_submit.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr char COMMENT_VARIABLE[] = "SQLSERVER_SQL_COMMENT";
constexpr int32_t COMMENT_VARIABLE_LENGTH = sizeof(COMMENT_VARIABLE) - 1;
static_assert(COMMENT_VARIABLE_LENGTH == 21);
constexpr int32_t MACRO_GET_FLAGS = 78;
constexpr char COMMENT_OPEN[] = "/* ";
constexpr char COMMENT_CLOSE[] = " */ ";
constexpr int64_t COMMENT_FRAME_BYTES = sizeof(COMMENT_OPEN) - 1 + sizeof(COMMENT_CLOSE) - 1;
static_assert(COMMENT_FRAME_BYTES == 7);

// The value is outside input inside a comment: a "*/" in it would end the
// comment early and run the rest as SQL, a "/*" would open a nested comment
// (SQL Server and PostgreSQL nest them) that swallows the statement. The
// slash of either pair becomes a blank; a value without them is copied as
// it is.
void copy_neutralised(char* out, const char* value, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        char c = value[i];
        if (c == '/' && ((i > 0 && value[i - 1] == '*') || (i + 1 < length && value[i + 1] == '*'))) c = ' ';
        out[i] = c;
    }
}

// The value released whatever happens to the statement.
class macro_value {
public:
    explicit macro_value(const host_vector* hv) : hv_(hv) {
        symtab_ = host_call<svc::symtab_open>(hv_, hv_->task);
        if (!symtab_) return;
        char message_area[256] = {};
        int32_t rc = host_call<svc::macro_get>(hv_, symtab_, COMMENT_VARIABLE, COMMENT_VARIABLE_LENGTH, &value_,
                                               &length_, MACRO_GET_FLAGS, static_cast<void*>(message_area));
        if (rc < 0) {
            value_ = nullptr;
            length_ = 0;
        }
    }
    ~macro_value() {
        if (value_) host_call<svc::symtab_free_value>(hv_, symtab_, value_);
    }
    macro_value(const macro_value&) = delete;
    macro_value& operator=(const macro_value&) = delete;

    bool empty() const { return !value_ || length_ <= 0; }
    const char* text() const { return value_; }
    int32_t length() const { return length_; }

private:
    const host_vector* hv_;
    void* symtab_ = nullptr;
    char* value_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace

int32_t du_check_for_sql_comments(const submit_scope& scope, const char** text, int32_t* length) {
    // A missing statement or an invalid length goes to ODBC as it is, which
    // reports it; behind a comment it would become an empty statement that
    // succeeds.
    if (!*text || (*length < 0 && *length != SQL_NTS)) return 0;
    macro_value value(module_host());
    if (value.empty()) return 0;

    const int32_t statement_bytes = statement_length(*text, *length);
    const int64_t total = value.length() + statement_bytes + COMMENT_FRAME_BYTES;
    engine_ctx* engine = scope.engine;
    if (total >= INT32_MAX ||
        !grow_buffer(scope.eng_pool, &engine->comment_buf, &engine->comment_cap, total + 1, total + 1, 0)) {
        if (trace_switch_on(TRACE_DRIVER))
            trace_print("%s: du_check_for_sql_comments; failed to alloc comment buffer", TRACE_PREFIX);
        return X_ENOMEM;
    }

    char* out = engine->comment_buf;
    std::memcpy(out, COMMENT_OPEN, sizeof(COMMENT_OPEN) - 1);
    out += sizeof(COMMENT_OPEN) - 1;
    copy_neutralised(out, value.text(), value.length());
    out += value.length();
    std::memcpy(out, COMMENT_CLOSE, sizeof(COMMENT_CLOSE) - 1);
    out += sizeof(COMMENT_CLOSE) - 1;
    if (statement_bytes > 0) std::memcpy(out, *text, static_cast<size_t>(statement_bytes));
    out[statement_bytes] = 0;

    *text = engine->comment_buf;
    *length = static_cast<int32_t>(total);
    return 0;
}
