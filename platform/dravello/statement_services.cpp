// DRAVELLO's statement and information services of the small operations.
#include "platform/dravello/statement_services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host/info_records.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"

namespace {

bool ordinary_identifier(std::string_view name) {
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !letter(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(static_cast<unsigned char>(c)) || digit(static_cast<unsigned char>(c));
    });
}

// A name that is not an ordinary identifier is enclosed, so that no
// character of it can end the identifier and add SQL of its own.
int32_t append_table_name(std::string_view name, sql_buffer* buf) {
    if (ordinary_identifier(name)) return eng_sqlbuf_append(name.data(), static_cast<int32_t>(name.size()), buf);
    int32_t rc = eng_sqlbuf_append("\"", 1, buf);
    size_t from = 0;
    while (rc == 0 && from < name.size()) {
        const size_t quote = name.find('"', from);
        const size_t end = quote == std::string_view::npos ? name.size() : quote + 1;
        rc = eng_sqlbuf_append(name.data() + from, static_cast<int32_t>(end - from), buf);
        if (rc == 0 && quote != std::string_view::npos) rc = eng_sqlbuf_append("\"", 1, buf);
        from = end;
    }
    if (rc == 0) rc = eng_sqlbuf_append("\"", 1, buf);
    return rc;
}

// An answer block of EXPORT_BLOCK_BYTES holding the text, cut to what the
// generic part holds.
int32_t answer_text(host_pool* pool, const char* text, int32_t length, info_answer* answer) {
    auto* block = static_cast<char*>(pool_alloc(pool, EXPORT_BLOCK_BYTES, POOL_ZERO));
    if (!block) return X_ENOMEM;
    const int32_t n = std::clamp<int32_t>(length, 0, EXPORT_GENERIC_BYTES - 1);
    std::memcpy(block, text, static_cast<size_t>(n));
    *answer = info_answer{};
    answer->block = block;
    answer->generic_length = n;
    return 0;
}

}  // namespace

int32_t eng_build_stmt(stmt_ctx* ctx, void* /*b*/, void* /*c*/, sql_buffer* buf) {
    if (!ctx || !buf || !ctx->table_name || ctx->table_name_length <= 0) return HOST_EBADARG;
    const std::string_view name(ctx->table_name, static_cast<size_t>(ctx->table_name_length));
    constexpr std::string_view select = "SELECT * FROM ";
    int32_t rc = eng_sqlbuf_reset(buf);
    if (rc == 0) rc = eng_sqlbuf_append(select.data(), static_cast<int32_t>(select.size()), buf);
    if (rc == 0) rc = append_table_name(name, buf);
    if (rc != 0) eng_sqlbuf_reset(buf);
    return rc;
}

int32_t eng_table_hook(void* a, void* /*b*/, void* /*c*/, dbms_vector* vector) {
    return a && vector ? 0 : HOST_EBADARG;
}

int32_t eng_sql_hook(stmt_ctx* ctx, sql_buffer* sql, void* /*argument*/, int64_t /*count*/) {
    return ctx && sql ? 0 : HOST_EBADARG;
}

int32_t eng_cursors_closed(stmt_ctx* ctx, int32_t /*rollback_behavior*/) {
    if (!ctx || !ctx->conn || !ctx->conn->vector) return HOST_EBADARG;
    dbms_vector* vector = ctx->conn->vector;
    const auto n = reinterpret_cast<intptr_t>(vector->slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT));
    vector->set_slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT, reinterpret_cast<void*>(n + 1));
    return 0;
}

int32_t eng_info_text(dbms_vector* vector, const char* text, info_answer* answer) {
    if (!vector || !text || !answer) return HOST_EBADARG;
    auto* pool = static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL));
    if (!pool) return HOST_EBADARG;
    return answer_text(pool, text, static_cast<int32_t>(strnlen(text, EXPORT_GENERIC_BYTES)), answer);
}

int32_t eng_info_default(info_answer* answer, void* request, dbms_vector* /*vector*/) {
    const auto* library = static_cast<const library_request*>(request);
    if (!answer || !library || !library->conn || !library->conn->pool) return HOST_EBADARG;
    int32_t length = sizeof library->libref;
    while (length > 0 && library->libref[length - 1] == ' ') --length;
    return answer_text(library->conn->pool, library->libref, length, answer);
}

// The generic part of an exported connection string: DRAVELLO's own LIBNAME
// options that were given, as NAME=value words; a value with a blank or a
// quote is quoted with its quotes doubled, as the LIBNAME text takes it.
int32_t eng_connect_string(dbms_vector* /*vector*/, optpair* libname_opts, int32_t /*zero*/, char* block,
                           int32_t capacity, int32_t* length) {
    if (!libname_opts || !block || capacity <= 0 || !length) return HOST_EBADARG;
    std::string text;
    for (int32_t i = 0; libname_opts->dravello_table && i < libname_opts->dravello_count; ++i) {
        const optentry& e = libname_opts->dravello_table[i];
        if (e.name_count <= 0 || !e.given || !e.value || !e.value->value.text) continue;
        const std::string_view value(e.value->value.text, static_cast<size_t>(e.value->value.length));
        if (!text.empty()) text += ' ';
        text += e.names[0];
        text += '=';
        if (value.empty() || value.find_first_of(" \"'") != std::string_view::npos) {
            text += '"';
            for (char c : value) text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        } else {
            text += value;
        }
    }
    if (static_cast<int64_t>(text.size()) >= capacity) return TC_TOOSMALL;
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    *length = static_cast<int32_t>(text.size());
    return 0;
}
