/*
 * Stands in for the ODBC layer in write tests. SetUp fills an odbc_vector with the s_* stubs and
 * binds it. Each driver call then appends a line to the global script's call log and takes its
 * return code and diagnostic from the script. Answers are picked by statement prefix, and the one
 * last matched (g_last) also decides the column count and the fetch result of later calls.
 * write_host adds helpers: they open a table, rewrite type-table rows, build columns and recover
 * the executed SQL from the log. open_on clears the log, so only calls made after opening are
 * seen.
 */
#include "tests/engine/write_fixture.h"

#include <cstring>
#include <deque>

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/table_manage.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"

namespace write_test {
namespace {

// The script, the vector and the pointers below are shared by all stubs and reset in SetUp.
script g_script;
odbc_vector g_vector{};
// The utility statement handle; the exec log line tells it apart from the main handle.
void* g_first = nullptr;
// Null when the last statement matched no answer, and after s_moreresults takes a queued result.
const answer* g_last = nullptr;
bool g_direct = false;  // the last statement was executed directly

// Leading blanks are skipped, then the first answer whose prefix starts the text wins, so the
// order of script.answers matters. An empty prefix matches any text, including one of blanks only.
const answer* answer_for(const std::string& text) {
    size_t from = text.find_first_not_of(' ');
    const std::string body = from == std::string::npos ? "" : text.substr(from);
    for (const answer& a : g_script.answers)
        if (body.compare(0, a.prefix.size(), a.prefix) == 0) return &a;
    return nullptr;
}

int32_t fail(const answer& a, diag_record* diag) {
    // In that case the diagnostic record is left untouched.
    if (a.sqlstate.empty()) return a.rc;  // an answer that collects no diagnostic
    diag->native_error = a.native;
    std::memset(diag->sqlstate, 0, sizeof diag->sqlstate);
    // The SQLSTATE is cut to 5 characters, and the rest of the field is zeroed.
    std::memcpy(diag->sqlstate, a.sqlstate.data(), std::min<size_t>(5, a.sqlstate.size()));
    // The message is written only when the caller supplied both the text and the length pointers.
    if (diag->msg_text && diag->msg_length) {
        const std::string text = "[scripted] " + a.sqlstate;
        std::memcpy(diag->msg_text, text.data(), text.size());
        *diag->msg_length = static_cast<int32_t>(text.size());
    }
    return a.rc;
}

int32_t s_execdirect(stmt_ctx*, void* hstmt, const char* text, int32_t length, const char*, int32_t,
                     diag_record* diag) {
    // A negative length means the text is terminated and is measured with strlen.
    const std::string sql(text, static_cast<size_t>(length < 0 ? std::strlen(text) : length));
    g_script.calls.push_back(std::string("exec ") + (hstmt == g_first ? "first " : "second ") + sql);
    g_last = answer_for(sql);
    g_direct = true;
    // No matching answer, or an answer with rc 0, succeeds.
    return g_last && g_last->rc != 0 ? fail(*g_last, diag) : 0;
}
int32_t s_prepare(stmt_ctx*, void*, const char* text, int32_t length, diag_record* diag) {
    const std::string sql(text, static_cast<size_t>(length));
    g_script.calls.push_back("prepare " + sql);
    g_last = answer_for(sql);
    g_direct = false;
    return g_last && g_last->rc != 0 ? fail(*g_last, diag) : 0;
}
int32_t s_numresultcols(void*, int16_t* count, diag_record*) {
    g_script.calls.push_back("cols");
    *count = g_last ? g_last->columns : g_direct ? 0 : 1;
    return 0;
}
int32_t s_fetch(stmt_ctx*, void*, diag_record*) {
    g_script.calls.push_back("fetch");
    return g_last ? g_last->fetch_rc : 0;
}
int32_t s_freestmt(conn_block*, void*, int32_t option, int32_t, diag_record*) {
    g_script.calls.push_back("free " + std::to_string(option));
    return 0;
}
int32_t s_getconnectattr(void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_script.calls.push_back("get " + std::to_string(attribute));
    // The script's autocommit value is written whatever attribute is asked for, and the scripted
    // rc is returned even on failure.
    std::memcpy(value, &g_script.autocommit, sizeof g_script.autocommit);
    return g_script.getattr_rc;
}
int32_t s_setconnectattr(void*, int32_t attribute, void* value, int32_t, diag_record* diag) {
    // The value arrives as an integer carried in the pointer and is logged as that number.
    g_script.calls.push_back("set " + std::to_string(attribute) + "=" + std::to_string(reinterpret_cast<intptr_t>(value)));
    // Only attribute 102 is remembered, and only when sets succeed, so a later get reads it back.
    if (attribute == 102 && g_script.setattr_rc == 0) g_script.autocommit = static_cast<uint32_t>(reinterpret_cast<intptr_t>(value));
    // A failing set reports a fixed SQLSTATE and native code through fail().
    if (g_script.setattr_rc != 0) return fail(answer{"", g_script.setattr_rc, "HY024", 77}, diag);
    return 0;
}
int32_t s_endtran(conn_block*, void*, void*, int32_t completion, diag_record* diag) {
    g_script.calls.push_back("endtran " + std::to_string(completion));
    // A failing end of transaction reports a fixed SQLSTATE and native code through fail().
    if (g_script.endtran_rc != 0) return fail(answer{"", g_script.endtran_rc, "08S01", 99}, diag);
    return 0;
}
int32_t s_rowcount(void*, int64_t* count, diag_record*) {
    g_script.calls.push_back("rowcount");
    *count = g_script.rowcount;
    return 0;
}
int32_t s_moreresults(void*, diag_record* diag) {
    // When the queue is empty the call answers 100 and logs nothing.
    if (g_script.later.empty()) return 100;
    g_script.calls.push_back("more");
    const answer a = g_script.later.front();
    g_script.later.erase(g_script.later.begin());
    // A queued rc other than 0 or 1 fails. Otherwise the entry's native field becomes the next row
    // count, and g_last is cleared so the column count falls back to its default.
    if (a.rc != 0 && a.rc != 1) return fail(a, diag);
    g_script.rowcount = a.native;
    g_last = nullptr;
    return a.rc;
}

// The qualified reference as the driver writes it when its own writer is
// not in the slot: catalog, schema and name through the name writer.
int32_t fixture_qualified_name(stmt_ctx* ctx, sql_buffer* buf) {
    // The dataset schema option wins over the LIBNAME one. The schema and a dot are written only
    // for a non-empty schema when schema_usage has bit 0x4, and the results of those appends are
    // ignored. The table name's flags change from 0x1 to 0x9 for a temporary table on the
    // DBMS_SQLSERVER kind.
    conn_block* conn = ctx->conn;
    const auto* record = static_cast<const dbconstr*>(conn->pdbconstr);
    const optentry* schema = option_entry(&ctx->dataset_opts, DS_SCHEMA);
    if (!schema || !schema->present) schema = option_entry(&conn->libname_opts, LIB_SCHEMA);
    const char* text = nullptr;
    int32_t length = 0;
    auto append = conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    if (schema && option_text(schema, &text, &length) && length > 0 && record->dbms_info &&
        (record->dbms_info->schema_usage & 0x4)) {
        (void)dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, text, length, 0x11, buf, ctx->open_flags);
        (void)append(".", 1, buf);
    }
    const bool temp_prefix = (ctx->second_flags & CTX2_TEMPORARY_TABLE) && record->dbms_info &&
                             (record->dbms_info->dbms_type & DBMS_SQLSERVER);
    return dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, ctx->dbms_table_name,
                            ctx->dbms_table_name_length, temp_prefix ? 0x9 : 0x1, buf, ctx->open_flags);
}

}  // namespace

script& current() { return g_script; }
odbc_vector& scripted_vector() { return g_vector; }

void write_host::SetUp() {
    settings_host::SetUp();
    // Everything the stubs share is reset, so no answer, call or handle carries over between
    // tests.
    g_script = {};
    g_last = nullptr;
    g_direct = false;
    g_vector = odbc_vector{};
    g_vector.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&s_execdirect);
    g_vector.slot[OV_SQLPREPARE] = reinterpret_cast<const void*>(&s_prepare);
    g_vector.slot[OV_SQLNUMRESULTCOLS] = reinterpret_cast<const void*>(&s_numresultcols);
    g_vector.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&s_fetch);
    g_vector.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&s_freestmt);
    g_vector.slot[OV_SQLGETCONNECTATTR] = reinterpret_cast<const void*>(&s_getconnectattr);
    g_vector.slot[OV_SQLSETCONNECTATTR] = reinterpret_cast<const void*>(&s_setconnectattr);
    g_vector.slot[OV_SQLENDTRAN] = reinterpret_cast<const void*>(&s_endtran);
    g_vector.slot[OV_SQLROWCOUNT] = reinterpret_cast<const void*>(&s_rowcount);
    g_vector.slot[OV_SQLMORERESULTS] = reinterpret_cast<const void*>(&s_moreresults);
    // Calls through ODBC_INTERFACE_NUMBER now reach the stubs above.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &g_vector);
    record.hdbc = record.hdbc_util = &connection_;
    record.hstmt_util = &first_handle_;
    record.hstmt_main = &second_handle_;
    // Read after hstmt_util is set, so the exec log can name the handle.
    g_first = record.hstmt_util;
    // Bit 0x4 is the one fixture_qualified_name tests, so a schema option is written by default.
    info->schema_usage = 0x4;
    info->cursor_commit_behavior = 2;
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &state.sql, 1024), 0);
}

void write_host::TearDown() {
    if (state.sql.text) vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state.sql);
    settings_host::TearDown();
}

void write_host::open_on(uint32_t dbms_type, const std::string& libname, const std::string& dataset,
                         const std::string& table) {
    info->dbms_type = dbms_type;
    open(libname, dataset, false);
    // The name is kept in the fixture so the pointers stored in ctx stay valid until the next
    // open_on.
    table_name_ = table;
    ctx->table_name = table_name_.c_str();
    ctx->table_name_length = static_cast<int32_t>(table_name_.size());
    ctx->dbms_table_name = table_name_.c_str();
    ctx->dbms_table_name_length = static_cast<int32_t>(table_name_.size());
    // The driver's qualified-name writer, or the fixture's while the slot
    // has none.
    sql_buffer probe{};
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &probe, 64), 0);
    // The probe writes into a scratch buffer; the fixture's writer is installed only when the slot
    // answers X_ENOSUP.
    if (vector_->op<duqualtbl_fn>(SLOT_DUQUALTBL)(ctx, &probe) == X_ENOSUP)
        vector_->set_slot(SLOT_DUQUALTBL, reinterpret_cast<const void*>(&fixture_qualified_name));
    vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&probe);
    // Drops the probe's and the open's calls, so statements() lists only what the test itself
    // runs.
    g_script.calls.clear();
}

std::vector<std::string> write_host::statements() const {
    std::vector<std::string> out;
    for (const std::string& c : g_script.calls) {
        // The prefixes "exec first ", "exec second " and "prepare " are 11, 12 and 8 characters
        // long; every other log line is skipped.
        if (c.rfind("exec first ", 0) == 0) out.push_back(c.substr(11));
        else if (c.rfind("exec second ", 0) == 0) out.push_back(c.substr(12));
        else if (c.rfind("prepare ", 0) == 0) out.push_back(c.substr(8));
    }
    return out;
}

void write_host::type(int16_t sql_type, const char* name, int32_t size, int32_t scale, int32_t params,
                      const char* create_params) {
    // Replaces the whole row for that SQL type, so anything set before, such as a literal prefix,
    // is lost.
    dbms_type_entry& e = info->type_table[dbms_type_index(sql_type)];
    e = dbms_type_entry{};
    std::strcpy(e.type_name, name);
    e.column_size = size;
    e.max_scale = scale;
    e.params_kind = params;
    std::strcpy(e.create_params, create_params);
}

void write_host::second_timestamp(const char* name, int32_t size, int32_t scale) {
    dbms_type_entry& e = info->type_table[DBMS_TYPE_ALT_TIMESTAMP];
    e = dbms_type_entry{};
    std::strcpy(e.type_name, name);
    e.column_size = size;
    e.max_scale = scale;
    e.params_kind = 1;
    std::strcpy(e.create_params, "scale");
}

table_column& write_host::column(const char* name, uint8_t kind, int16_t width, int16_t decimals,
                                 int32_t format_class) {
    names_.emplace_back(name);
    table_column t{};
    t.host_kind = kind;
    t.format_width = width;
    t.format_decimals = decimals;
    t.format_class = format_class;
    // Only a numeric column with format class 0 gets format kind 4. A numeric value always takes 8
    // bytes, any other the column width.
    t.format_kind = kind == HOST_KIND_NUMERIC && format_class == 0 ? 4 : 0;
    t.value_length = kind == HOST_KIND_NUMERIC ? 8 : width;
    t.data_length = t.value_length;
    columns_.push_back(t);
    return columns_.back();
}

void write_host::use_columns() {
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Names are attached only here, after every column() call, so use_columns must come after
        // the last column is added.
        columns_[i].name = names_[i].c_str();
        columns_[i].name_length = static_cast<int16_t>(names_[i].size());
    }
    desc_.visible_count = desc_.described_count = static_cast<int32_t>(columns_.size());
    desc_.columns = columns_.data();
    // The open context then describes the columns built so far, all of them visible.
    ctx->table = &desc_;
}

}  // namespace write_test
