/*
 * Builds the read path's test host: SetUp adds UTF-16/UTF-8 transcoders and a UTF-8 session to the
 * settings host. A test then calls open_library, prepare, describe or describe_as, lay_out,
 * set_up_buffers and read_rows in that order, each step filling members the next one reads.
 * lay_out ties described, records, columns, table and host_row together, and cells decodes
 * host_row with the same offsets. real_fetch_host also loads vallomir, binds it as the ODBC
 * interface, and owns the environment, connection and both statement handles.
 */
#include "tests/engine/fetch_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/core/settings_call.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/read_buffers.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/support/engine_session.h"
#include "tests/support/odbc_libraries.h"

namespace fetch_test {

namespace {

// Eight characters with no terminator, passed as the module name to both load_module and
// bind_vector.
constexpr char VALLOMIR[8] = {'V', 'A', 'L', 'L', 'O', 'M', 'I', 'R'};

// ODBC type codes: 2 to 8 are NUMERIC through DOUBLE, and -7 to -5 are BIT, TINYINT and BIGINT.
bool numeric_type(int t) { return (t >= 2 && t <= 8) || (t >= -7 && t <= -5); }
// DATE, TIME, TIMESTAMP and SQL Server time2; all are held as 8-byte host numbers.
bool datetime_type(int t) { return t == 91 || t == 92 || t == 93 || t == -154; }
// The character, wide-character and binary codes; GUID (-11) is not among them, so its host_length
// comes from the fallback branch in lay_out.
bool char_or_binary(int t) { return t == 1 || t == 12 || t == -1 || (t >= -10 && t <= -8) || (t >= -4 && t <= -2); }
bool wide_type(int t) { return t >= -10 && t <= -8; }

}  // namespace

// Uses the civil calendar of std::chrono, so 1960-01-02 gives 1 and 1959-12-31 gives -1.
double host_date(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                      std::chrono::day{static_cast<unsigned>(day)}};
    const sys_days epoch = year_month_day{std::chrono::year{1960}, January, std::chrono::day{1}};
    return static_cast<double>((d - epoch).count());
}

// Seconds from the host epoch: for example, 1960-01-01 01:00:00.5 gives 0*86400 + 3600 + 0 + 0.5 =
// 3600.5.
double host_datetime(int year, int month, int day, int hour, int minute, double second) {
    return host_date(year, month, day) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

// A cell with text, or a terminated one, prints as at most 40 quoted characters, with "+0" marking
// the terminator; any other cell prints its number and varying length.
void PrintTo(const cell& c, std::ostream* os) {
    if (c.missing) *os << "missing";
    else if (!c.text.empty() || c.terminated) *os << '"' << c.text.substr(0, 40) << (c.terminated ? "\"+0" : "\"");
    else *os << c.number << " (varying " << c.varying_length << ")";
}

void fetch_host::SetUp() {
    // The baseline is taken before the base SetUp, so misuse during setup also counts in
    // TearDown's check.
    misuse_before_ = standin::misuse_total();
    settings_host::SetUp();
    host_toolkit* tk = module_state().toolkit;
    ASSERT_NE(tk, nullptr);
    to_session = tk->ops->nls_create_transcoder(tk, ENC_UTF16, ENC_UTF8);
    to_utf16 = tk->ops->nls_create_transcoder(tk, ENC_UTF8, ENC_UTF16);
    ASSERT_NE(to_session, nullptr);
    engine->session_char_width = 4;  // a UTF-8 session
    engine->session_kind = ENC_KIND_UTF8;
    // TearDown frees this block with the same size, so the misuse count stays unchanged.
    engine->utf16_buf = static_cast<char16_t*>(pool_alloc(pool, 4096, POOL_ZERO));
    engine->utf16_cap = 4096;
    // Statements go out as UTF-16 in a UTF-8 session.
    engine->tc_session_to_utf16 = to_utf16;
}

void fetch_host::TearDown() {
    // Read buffers go first while ctx is still valid; the engine's transcoder pointers are cleared
    // before the transcoders are released.
    if (ctx && ctx->state) release_read_buffers(ctx);
    engine->tc_utf16_to_session = nullptr;
    engine->tc_session_to_utf16 = nullptr;
    if (to_session) to_session->ops->release(to_session);
    if (to_utf16) to_utf16->ops->release(to_utf16);
    pool_free(pool, engine->utf16_buf, engine->utf16_cap);
    engine->utf16_buf = nullptr;
    settings_host::TearDown();
    // A block freed with the wrong size or into the wrong pool, or any
    // other misuse the host counts, fails the read's test.
    EXPECT_EQ(standin::misuse_total() - misuse_before_, 0) << "misuse of the host";
}

void fetch_host::open_library(const std::string& libname, const std::string& dataset) {
    // What an earlier open of the test left.
    if (ctx && ctx->state) release_read_buffers(ctx);
    // Only the statement handle survives the reset, because real_fetch_host::connect allocates it
    // before the open.
    void* hstmt = first.hstmt;
    first = stmt_rec{};
    first.hstmt = hstmt;
    state.flags = 0;
    open(libname, dataset);
    ASSERT_NE(ctx, nullptr);
    ctx->table = &table;
    ctx->table_name = "mixed";
    // The length matches "mixed", which is five characters.
    ctx->table_name_length = 5;
    ctx->statement_number = 1;
    conn->connection_number = 1;
    state.isolation = -1;
}

void fetch_host::prepare(const std::string& sql) {
    // The text lives in a member so that first.sql.text stays valid after prepare returns;
    // capacity counts a terminator.
    sql_text = sql;
    first.sql.text = sql_text.data();
    first.sql.length = static_cast<int32_t>(sql_text.size());
    first.sql.capacity = static_cast<int32_t>(sql_text.size()) + 1;
    settings_call c(ctx);
    const int32_t rc = odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, ctx, first.hstmt, sql_text.data(),
                                                   first.sql.length, &c.diag);
    ASSERT_TRUE(odbc_ok(rc)) << sql << ": rc " << rc << " " << c.diag.sqlstate << " " << c.diag_text();
}

void fetch_host::describe() {
    settings_call c(ctx);
    // The describe of the engine makes the wide call in a UTF-8 session.
    engine->tc_utf16_to_session = options.wide ? to_session : nullptr;
    int16_t count = 0;
    ASSERT_TRUE(odbc_ok(odbc_call<ov_numresultcols_fn>(c.hv, OV_SQLNUMRESULTCOLS, first.hstmt, &count, &c.diag)));
    // The describe call writes into described through list.entries, so the vector is sized to the
    // column count first.
    described.assign(static_cast<size_t>(count), col_desc{});
    list = col_list{};
    list.count = count;
    list.entries = described.data();
    ASSERT_EQ(odbc_call<ov_describecol_fn>(c.hv, OV_SQLDESCRIBECOL, conn, first.hstmt, &list, &c.diag), 0)
        << c.diag_text();
    first.columns = &list;
}

// No driver call; first.columns points at the given copy.
void fetch_host::describe_as(const std::vector<col_desc>& given) {
    described = given;
    list = col_list{};
    list.count = static_cast<int32_t>(described.size());
    list.entries = described.data();
    first.columns = &list;
}

// The layout of the type mapping: numbers, dates and times 8 bytes; text
// its width and a terminator, rounded to 8 (twice the width for UTF-16
// text); varying values a 16-byte slot and their characters in the
// varying-value area.
void fetch_host::lay_out(const read_options& o) {
    options = o;
    engine->tc_utf16_to_session = o.wide ? to_session : nullptr;
    // With this flag, a GUID column (-11) is given a 38-byte text value in place of its described
    // length.
    const bool braces = (record.flags & CONN_PRESERVE_GUID_NO) != 0;
    const size_t n = described.size();
    records.assign(n, column_record{});
    columns.assign(n, table_column{});
    int64_t row = 0, area = 0;
    for (size_t i = 0; i < n; ++i) {
        const col_desc& d = described[i];
        column_record& r = records[i];
        table_column& t = columns[i];
        t.column_record = &r;
        r.desc = d;
        r.sql_type = d.sql_type;
        const int type = d.sql_type;
        // Character and binary lengths are capped at 32767. Numbers take 8 bytes, and any other
        // type takes the larger of its octet length and column size.
        if (char_or_binary(type)) r.host_length = static_cast<int32_t>(std::min<int64_t>(d.octet_length, 32767));
        else if (numeric_type(type)) r.host_length = 8;
        else r.host_length = static_cast<int32_t>(std::max<uint64_t>(static_cast<uint64_t>(d.octet_length), d.column_size));
        // Format classes: 3 for timestamp, 2 for time and time2, 1 for date, and 0 for everything
        // else.
        t.format_class = type == 93 ? 3 : (type == 92 || type == -154) ? 2 : type == 91 ? 1 : 0;
        t.value_offset = static_cast<int32_t>(row);
        if (numeric_type(type) || datetime_type(type)) {
            t.host_kind = HOST_KIND_NUMERIC;
            t.value_length = 8;
            row += 8;
        } else if (type >= -4 && type <= -2) {
            t.host_kind = HOST_KIND_CHAR;
            // A binary column described with length 0 takes 16383. The slot always keeps at least
            // one byte past the value: 12 bytes take (12+8)/8*8 = 16.
            if (r.host_length == 0) r.host_length = 16383;
            t.value_length = r.host_length;
            row += (r.host_length + 8) / 8 * 8;
        } else if (o.varying && (type == 12 || type == -1 || type == -9 || type == -10)) {
            t.host_kind = HOST_KIND_VARYING;
            t.value_length = 8;
            t.varying_max_length = r.host_length;
            t.varying_length_offset = static_cast<int32_t>(row + 8);
            t.varying_kind = 4;
            t.area_offset = static_cast<int32_t>(area);
            t.usage |= COLUSE_VARYING;
            t.char_limit = static_cast<int32_t>(d.column_size);
            row += 16;
            area += (r.host_length + 3) / 2 * 2;
        } else {
            t.host_kind = HOST_KIND_CHAR;
            const int32_t width = type == -11 && braces ? 38 : std::min(r.host_length, 32767);
            t.value_length = width;
            t.char_limit = static_cast<int32_t>(d.column_size);
            // Wide text in a wide session gets two bytes per character plus a terminator: width 10
            // gives (20+9)/8*8 = 24, and narrow text of width 10 gives 16.
            row += wide_type(type) && o.wide ? (2 * int64_t{width} + 9) / 8 * 8 : (int64_t{width} + 8) / 8 * 8;
        }
    }
    requested = o.subset;
    table = table_desc{};
    table.visible_count = table.described_count = static_cast<int32_t>(n);
    table.requested_count = static_cast<int32_t>(requested.size());
    // A null requested list means every described column is read, in order.
    table.requested = requested.empty() ? nullptr : requested.data();
    table.columns = columns.data();
    // host_row_length excludes the 8 zeroed bytes kept after the last slot.
    host_row.assign(static_cast<size_t>(row) + 8, 0);
    ctx->host_row = host_row.data();
    ctx->host_row_length = static_cast<int32_t>(row);
    ctx->varying_area = nullptr;
    // Only the varying area's size is set here; its address stays null in ctx.
    ctx->varying_area_size = static_cast<int32_t>(area);
    // Both bits are cleared first so that a repeated lay_out does not keep an earlier mode.
    // readbuff n > 0 sets 0x1 with n rows per fetch, -1 sets both bits, and 0 leaves both clear.
    state.flags &= ~(0x1u | 0x2000u);
    state.rows_per_fetch = 0;
    if (o.readbuff > 0) {
        state.flags |= 0x1;
        state.rows_per_fetch = o.readbuff;
    } else if (o.readbuff < 0) {
        state.flags |= 0x1 | 0x2000;
    }
}

int32_t fetch_host::set_up_buffers() {
    if (options.readbuff > 0) {
        // What the statement settings apply when READBUFF was given.
        settings_call c(ctx);
        (void)c.set_stmt_attr(first.hstmt, 27, options.readbuff);
    }
    void* base = host_row.data();
    return dugbfie(ctx, &base);
}

std::vector<cell> fetch_host::cells() const {
    std::vector<cell> out;
    const bool braces = (record.flags & CONN_PRESERVE_GUID_NO) != 0;
    const size_t count = requested.empty() ? columns.size() : requested.size();
    for (size_t k = 0; k < count; ++k) {
        // With a subset, its indexes select the columns in the subset's order.
        const table_column& t = columns[requested.empty() ? k : static_cast<size_t>(requested[k])];
        const auto& r = *static_cast<const column_record*>(t.column_record);
        const char* value = reinterpret_cast<const char*>(host_row.data()) + t.value_offset;
        cell c;
        if (t.host_kind == HOST_KIND_NUMERIC) {
            uint64_t bits;
            std::memcpy(&bits, value, sizeof bits);
            // A number is missing only when its bits match MISSING_BITS exactly; the double is
            // copied either way.
            c.missing = bits == MISSING_BITS;
            std::memcpy(&c.number, value, sizeof c.number);
        } else if (t.host_kind == HOST_KIND_VARYING) {
            const char* text;
            std::memcpy(&text, value, sizeof text);
            std::memcpy(&c.varying_length, value + 8, sizeof c.varying_length);
            // Text is read only when the pointer is non-null and the length is positive, so an
            // empty value leaves text empty.
            if (text && c.varying_length > 0) c.text.assign(text, static_cast<size_t>(c.varying_length));
        } else {
            const size_t limit = r.sql_type == -11 && braces ? 38 : static_cast<size_t>(r.host_length);
            c.text.assign(value, limit);
            // The byte right after the value sits inside the slot, because lay_out always reserves
            // at least one byte past the width.
            c.terminated = value[limit] == 0;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::vector<cell>> fetch_host::read_rows(int32_t limit) {
    std::vector<std::vector<cell>> rows;
    row_images.clear();
    // A nonzero dugeti status returns no rows and leaves that status in last_status.
    last_status = dugeti(ctx, nullptr);
    if (last_status != 0) return rows;
    for (int32_t i = 0; i < limit; ++i) {
        const int32_t rc = duget(ctx);
        if (rc == X_WEOF) break;
        if (rc != 0) {
            last_status = rc;
            last_message = standin::message_params();
            // A positive status is kept with its message texts, and the row is still collected and
            // the read goes on; only a negative status stops before the row is added.
            if (rc < 0) break;
        }
        rows.push_back(cells());
        row_images.push_back(host_row);
    }
    return rows;
}

void real_fetch_host::SetUp() {
    testenv::keep_odbc_installer_loaded();
    testenv::use_utf8_process_locale();
    fetch_host::SetUp();
    const host_vector* hv = standin::host();
    // The installer and the UTF-8 locale are set before the base SetUp. Then vallomir is loaded
    // and bound as the ODBC interface, and each step must return 0.
    ASSERT_EQ(host_call<svc::load_module>(hv, &vallomir, VALLOMIR, 256, 1, 0, hv->module_load_ctx), 0);
    ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, VALLOMIR, 1), 0);
    // Setup diagnostics write their text and length into setup_error.
    setup_diag.msg_text = setup_error.diag_text;
    setup_diag.msg_length = &setup_error.diag_length;
}

void real_fetch_host::TearDown() {
    // The connection and module go before the base TearDown, which makes the misuse check last.
    if (ctx && ctx->state) release_read_buffers(ctx);
    disconnect();
    if (vallomir) host_call<svc::unload_module>(standin::host(), vallomir, 0);
    vallomir = nullptr;
    fetch_host::TearDown();
}

void real_fetch_host::connect(const testenv::dsn_info& d) {
    // Any earlier connection is dropped, so connect can be called again within one test.
    disconnect();
    const host_vector* hv = standin::host();
    engine->tc_utf16_to_session = options.wide ? to_session : nullptr;
    ASSERT_EQ(odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &engine->henv, &setup_diag), 0);
    ASSERT_EQ(odbc_call<ov_allochandle_dbc_fn>(hv, OV_SQLALLOCHANDLE_DBC, engine->henv, &record.hdbc, &setup_diag), 0);
    const std::string in = d.connect_string();
    char out[1024];
    int16_t out_length = 0;
    ASSERT_TRUE(odbc_ok(odbc_call<ov_driverconnect_fn>(hv, OV_SQLDRIVERCONNECT, conn, engine->henv, record.hdbc,
                                                       in.c_str(), out, 1024, &out_length, SQL_DRIVER_NOPROMPT,
                                                       &setup_diag)));
    // The utility connection shares the main connection's handle; the two statements are allocated
    // with numbers 1 and 2.
    record.hdbc_util = record.hdbc;
    ASSERT_EQ(odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, record.hdbc, &first.hstmt, 1, &setup_diag), 0);
    ASSERT_EQ(odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, record.hdbc, &record.hstmt_util, 2,
                                                &setup_diag),
              0);
}

void real_fetch_host::disconnect() {
    const host_vector* hv = standin::host();
    for (void** h : {&first.hstmt, &record.hstmt_util})
        if (*h) odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, *h, SQL_DROP, 1, &setup_diag), *h = nullptr;
    if (record.hdbc) {
        // The disconnect service frees the handle too.
        odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, record.hdbc, &setup_diag);
        record.hdbc = nullptr;
    }
    // The environment is freed last, and only when the engine exists.
    if (engine && engine->henv) {
        odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, engine->henv, &setup_diag);
        engine->henv = nullptr;
    }
}

void real_fetch_host::run_sql(const testenv::dsn_info& d, const std::vector<std::string>& statements) {
    disconnect();
    testenv::odbc_link link(d);
    ASSERT_TRUE(link.ok);
    SQLHSTMT s = link.new_stmt();
    // A connection a failed test left open must not hold the next one up.
    if (d.kind != testenv::source::sqlite) (void)link.exec(s, "SET lock_timeout = '5s'");
    // Each statement's result is ignored, so a failing statement does not stop the ones after it.
    for (const std::string& sql : statements) (void)link.exec(s, sql);
}

}  // namespace fetch_test
