// The Azure Synapse staged load of an output open.
#include "engine/bulk/azure_load.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/bulk/azure_load_end.h"
#include "engine/bulk/azure_load_state.h"
#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_report_status.h"
#include "engine/bulk/azure_trace.h"
#include "engine/bulk/azure_status.h"
#include "engine/bulk/azure_terminators.h"
#include "engine/bulk/azure_value_text.h"
#include "engine/bulk/external_load_call.h"
#include "engine/bulk/external_value_text.h"
#include "engine/bulk/loader_delimiter.h"
#include "engine/bulk/loader_values.h"
#include "engine/bulk/loader_work_dir.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/describe_flags.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/read_columns.h"
#include "engine/query/sql_types.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "engine/text/nls_access.h"
#include "engine/text/text_padded.h"
#include "engine/write/insert_path.h"
#include "host/adls_names.h"
#include "host/encodings.h"

namespace {

// Slot of the connection vector that run_copy calls after a successful COPY INTO; its answer
// becomes run_copy's.
constexpr int SLOT_DUFORC = 543;
// The slot that writes the qualified table name into a sql buffer, used by build_copy.
constexpr int SLOT_DUQUALTBL_AZ = SLOT_DUQUALTBL;
using stmt_op_fn = int32_t (*)(stmt_ctx* ctx);
using qualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);
// Byte areas for the AZURETENANTID and AZUREAUTHCACHELOC system options. Longer values are refused
// with AZ_SETTING_TOO_LONG.
constexpr size_t TENANT_AREA = 64;
constexpr size_t CACHE_AREA = 2048;
constexpr int DVD_BLANK_VALUES = 6;  // YES: empty; ZOR: empty where the column takes NULL; else the substitute
constexpr int DVD_BLANK_TEXT = 7;    // the substitute of an empty value

template <class T>
T* load_ext(host_toolkit* tk, const char16_t* name) {
    const std::u16string n(name);
    if (!tk || !tk->ops->load_extension) return nullptr;
    return reinterpret_cast<T*>(tk->ops->load_extension(tk, reinterpret_cast<const uint16_t*>(n.c_str()),
                                                        static_cast<int32_t>(n.size()), tk->ops->status_service(tk)));
}

template <class T>
void release_ext(T*& e) {
    if (e) e->base.ops->release(&e->base);
    e = nullptr;
}

// The library and data set pair that each option lookup of the load is made against.
azure_opts opts_of(const load_call& c) { return {c.libname, c.dataset}; }

void release_string(qx_string*& text) {
    if (text) text->ops->release(text);
    text = nullptr;
}

// A new string of the load holding a UTF-8 text: 0, X_ENOMEM or the
// toolkit's status.
status_t string_of(azsyn_bulk_state* s, std::string_view utf8, qx_string** out) {
    // The old string is released first, so on failure *out is left null rather than holding a
    // stale text.
    release_string(*out);
    qx_string* text = s->strings->ops->create_string(&s->strings->base, s->pool, 0, 0, 1);
    if (!text) return X_ENOMEM;
    // A failing assign releases the new string and answers the toolkit's status.
    if (const int32_t rc = text->ops->assign_text(text, utf8.data(), static_cast<int64_t>(utf8.size()), ENC_UTF8)) {
        text->ops->release(text);
        return rc;
    }
    *out = text;
    return 0;
}

// An encoded secret decoded into UTF-8 through a string of the pool; every
// copy of the secret is wiped before it goes.
status_t decoded_secret(azsyn_bulk_state* s, toolkit_pool* pool, const std::string& enc, std::string* dec) {
    // The encoded text goes into a string and is decoded into a UTF-16 buffer. That buffer is put
    // back into the string, which is then converted out as UTF-8 bytes. Each step runs only when
    // the ones before it succeeded.
    qx_string* text = s->strings->ops->create_string(&s->strings->base, pool, 0, 0, 1);
    if (!text) return X_ENOMEM;
    int32_t rc = text->ops->assign_text(text, enc.data(), static_cast<int64_t>(enc.size()), ENC_UTF8);
    uint16_t* out = nullptr;
    int32_t units = 0;
    if (rc == 0) rc = s->secure->ops->decode(&s->secure->base, pool, text->text, text->units, &out, &units, nullptr);
    if (rc == 0) rc = text->ops->assign_text(text, out, units, ENC_UTF16);
    if (out) {
        // The UTF-16 decoding is zeroed, two bytes per unit, before the pool frees it.
        std::memset(out, 0, static_cast<size_t>(units) * 2);
        pool->ops->free(pool, out);
    }
    qx_bytes utf8{};
    if (rc == 0) rc = text->ops->convert(text, &utf8, pool, ENC_UTF8);
    text->ops->release(text);
    // Any failing step answers AZ_TOOLKIT_FAILED, not the toolkit's own status, and leaves dec
    // untouched.
    if (rc != 0) return AZ_TOOLKIT_FAILED;
    dec->assign(utf8.text, static_cast<size_t>(utf8.bytes));
    // The pool's UTF-8 copy is zeroed once dec holds it.
    std::memset(utf8.text, 0, static_cast<size_t>(utf8.bytes));
    pool->ops->free(pool, utf8.text);
    return 0;
}

// A host system option's text, or "" when unset; false when it does not
// fit its area (refused rather than cut).
bool system_option(load_call& c, const char* name, size_t area_bytes, std::string* out) {
    // The area is one byte larger than area_bytes. The host is told area_bytes and answers the
    // text's length in the same variable.
    std::string area(area_bytes + 1, '\0');
    char* at = area.data();
    int32_t length = static_cast<int32_t>(area_bytes);
    const int32_t rc = host_call<svc::get_option_text>(c.hv, name, static_cast<int32_t>(std::strlen(name)), 0, 0, 0,
                                                        &at, &length, 0, c.ctx->task);
    // X_OPTTRUNC means the value is longer than its area; any other failure counts as unset and
    // yields an empty text.
    if (rc == X_OPTTRUNC) return false;
    out->clear();
    if (rc == 0 && length > 0) out->assign(at, static_cast<size_t>(length));
    return true;
}

bool guid_text(host_toolkit* tk, std::string* out) {
    uint8_t g[16] = {};
    if (tk->ops->make_guid(tk, g) != 0) return false;
    char text[40];
    // The 16 bytes become 36 upper-case hex digits in 8-4-4-4-12 groups, which fit the 40-byte
    // area with the terminator. When make_guid fails, out is left alone.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[0], g[1],
                  g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    *out = text;
    return true;
}

// The names that become places in the storage: refused, naming the option,
// when one could lead out of its place.
status_t check_storage_names(load_call& c) {
    const azure_opts o = opts_of(c);
    const struct {
        const char* option;
        int libname, dataset;
        bool folder;
    } names[] = {{"BL_ACCOUNTNAME", LIB_BL_ACCOUNTNAME, DS_BL_ACCOUNTNAME, false},
                 {"BL_DNSSUFFIX", LIB_BL_DNSSUFFIX, DS_BL_DNSSUFFIX, false},
                 {"BL_FILESYSTEM", LIB_BL_FILESYSTEM, DS_BL_FILESYSTEM, false},
                 {"BL_FOLDER", LIB_BL_FOLDER, DS_BL_FOLDER, true}};
    // Example: a BL_FOLDER that fails adls_plain_folder makes BL_FOLDER and its value the message
    // texts, and the load stops with AZ_UNSAFE_STORAGE_NAME. Only the folder has a test of its
    // own; the other three share adls_plain_name.
    for (const auto& n : names) {
        const std::string value = azsyn_opt_text(o, n.libname, n.dataset).value_or("");
        if (value.empty()) continue;  // a missing name has a status of its own
        if (n.folder ? adls_plain_folder(value) : adls_plain_name(value)) continue;
        host_call<svc::set_msg_params>(c.hv, 2, n.option, static_cast<int32_t>(std::strlen(n.option)), value.c_str(),
                                       static_cast<int32_t>(value.size()));
        return AZ_UNSAFE_STORAGE_NAME;
    }
    return 0;
}

status_t connect_storage(load_call& c, azsyn_bulk_state* s) {
    const azure_opts o = opts_of(c);
    const auto account = azsyn_opt_text(o, LIB_BL_ACCOUNTNAME, DS_BL_ACCOUNTNAME).value_or("");
    const auto dns = azsyn_opt_text(o, LIB_BL_DNSSUFFIX, DS_BL_DNSSUFFIX).value_or("");
    const auto fs = azsyn_opt_text(o, LIB_BL_FILESYSTEM, DS_BL_FILESYSTEM).value_or("");
    // The three names are required, checked in this order, and the first missing one decides the
    // status.
    if (account.empty()) return AZ_NO_ACCOUNT;
    if (dns.empty()) return AZ_NO_DNSSUFFIX;
    if (fs.empty()) return AZ_NO_FILESYSTEM;
    // The strings are kept in the state so the connection's pointers into their texts stay valid;
    // the state's destructor releases them.
    if (status_t rc = string_of(s, account, &s->account)) return rc;
    if (status_t rc = string_of(s, dns, &s->dns_suffix)) return rc;
    if (status_t rc = string_of(s, fs, &s->file_system)) return rc;
    // Application id and scope are optional; missing ones become empty UTF-16 texts.
    s->client_id = azsyn_utf16(azsyn_opt_text(o, LIB_BL_APPLICATIONID, DS_BL_APPLICATIONID).value_or(""));
    s->scope = azsyn_utf16(azsyn_opt_text(o, LIB_BL_SCOPE, DS_BL_SCOPE).value_or(""));
    std::string tenant, cache;
    // Both are read before signing in, and a value too long for its area stops the load rather
    // than being cut.
    if (!system_option(c, "AZURETENANTID", TENANT_AREA, &tenant) || !system_option(c, "AZUREAUTHCACHELOC", CACHE_AREA, &cache))
        return AZ_SETTING_TOO_LONG;

    message_object_params params{};
    params.kind = 0x10000;
    // Collects the sign-in's messages so they can be handed to the status service afterwards.
    s->messages = s->tk->ops->create_message_object(s->tk, &params, 0, "adlsCache jnl");
    if (!s->messages) return X_ENOMEM;
    adls_connection cn{};
    cn.account = s->account->text;
    cn.dns_suffix = s->dns_suffix->text;
    cn.file_system = s->file_system->text;
    cn.messages = s->messages;
    oauth_sign_in_args a;
    a.azure = s->azure;
    a.tk = s->tk;
    a.connection = &cn;
    a.client_id = &s->client_id;
    a.scope = &s->scope;
    // An unset tenant or cache location goes to the sign-in as null.
    a.tenant = tenant.empty() ? nullptr : tenant.c_str();
    a.cache_folder = cache.empty() ? nullptr : cache.c_str();
    // On success the sign-in leaves a token and a client in the state; the state's destructor
    // releases the client.
    const status_t rc = oauth_sign_in(a, &s->token, &s->client);
    // The sign-in's lines (the device-code instructions among them) go to
    // the host log either way.
    if (s->messages->ops->holds_anything(s->messages)) {
        host_status_service* svc = s->tk->ops->status_service(s->tk);
        if (svc) svc->ops->take_messages(svc, s->messages, 1);
    }
    // A failure is reported with the toolkit's text, or as AZ_TOOLKIT_NOTEXT when there is none.
    if (rc) return azsyn_report_status(c.hv, s->tk, rc, AZ_TOOLKIT_FAILED, AZ_TOOLKIT_NOTEXT);
    azsyn_trace(c.hv, "%s: Successful connection to ADLS2");
    return 0;
}

// The quoted names of the row's columns.
status_t column_names(load_call& c, std::vector<std::string>* out) {
    const table_desc* t = c.ctx->table;
    // The requested list is used only when it exists and has entries; otherwise all visible
    // columns are named in order.
    const bool requested = t->requested_count > 0 && t->requested;
    const int32_t count = requested ? t->requested_count : t->visible_count;
    // Bit 0 of out_flags chooses the naming mode passed to dbms_name_append.
    const int mode = (c.state->out_flags & 1) ? 2 : 6;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = requested ? t->requested[k] : k;
        // An index outside the visible columns, or a column without a record, is a bad argument.
        if (index < 0 || index >= t->visible_count) return HOST_EBADARG;
        const auto* r = static_cast<const column_record*>(t->columns[index].column_record);
        if (!r) return HOST_EBADARG;
        // The statement's sql buffer serves as scratch for each name: it is reset, filled, then
        // copied out before the next name.
        if (const int32_t rc = c.sql_reset()) return rc;
        if (const int32_t rc = dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, mode, &c.state->sql,
                                                c.ctx->open_flags))
            return rc;
        out->emplace_back(c.state->sql.text, static_cast<size_t>(c.state->sql.length));
    }
    return 0;
}

status_t build_copy(load_call& c, azsyn_bulk_state* s) {
    azure_copy_inputs in;
    if (int32_t rc = c.sql_reset()) return rc;
    // The table name is copied out of the sql buffer before column_names reuses that buffer.
    if (int32_t rc = c.conn->vector->op<qualtbl_fn>(SLOT_DUQUALTBL_AZ)(c.ctx, &c.state->sql)) return rc;
    in.table.assign(c.state->sql.text, static_cast<size_t>(c.state->sql.length));
    if (status_t rc = column_names(c, &in.columns)) return rc;
    // delimiter_of must have set the byte already, since the field terminator of the statement is
    // chosen from it.
    in.delimiter = s->rules.delimiter;
    in.use_errfile = s->use_errfile;
    in.err_name = s->err_name;
    // The decoder captures the state. qxsecure is loaded only at the first encoded secret, and
    // each decoding gets its own pool, released right after.
    in.decode_secret = [s](const std::string& enc, std::string* dec) -> status_t {
        if (!s->secure) s->secure = load_ext<qxsecure>(s->tk, u"qxsecure");
        if (!s->secure) return AZ_NO_QXSECURE;
        toolkit_pool* pool = s->tk->ops->create_pool(s->tk, nullptr, 0, "Azure Synapse Analytics (SQL DW) bulkload");
        if (!pool) return X_ENOMEM;
        const status_t rc = decoded_secret(s, pool, enc, dec);
        pool->ops->release(pool);
        return rc;
    };
    // The statement lands in s->copy, whose destructor wipes both texts.
    return azsyn_build_copy(opts_of(c), in, &s->copy);
}

// The delimiter byte (0x07 when none is given), or a status naming BL_DELIMITER.
status_t delimiter_of(const load_call& c, const std::string& text, uint8_t* byte) {
    // 0x07 is the byte when no delimiter is given, and the byte is stored even when a fault is
    // found.
    const loader_delimiter d = read_loader_delimiter(text, 0x07);
    *byte = d.byte;
    if (d.fault == delimiter_fault::none) return 0;
    if (d.fault == delimiter_fault::no_backslash) azsyn_trace(c.hv, "%s: optLen(4) but no leading backslash");
    if (d.fault == delimiter_fault::not_octal) azsyn_trace(c.hv, "%s: invalid octal value");
    azsyn_trace(c.hv, "%s: azureSynapseBulkInit: Invalid value for BL_DELIMITER");
    // Only the fault of a delimiter that may appear in the values names the delimiter in its
    // message; every other fault answers AZ_BAD_DELIMITER.
    if (d.fault != delimiter_fault::in_values) return AZ_BAD_DELIMITER;
    const std::string shown = shown_delimiter(d.byte);
    host_call<svc::set_msg_params>(c.hv, 1, shown.data(), static_cast<int32_t>(shown.size()));
    return LOADER_DELIMITER_IN_VALUES;
}

// A user's own WITH list must read the data files as they are written:
// refused, naming its terminator and the files' own, before any is written.
status_t check_terminators(const load_call& c, uint8_t delimiter, const std::string& delimiter_text) {
    const azure_opts o = opts_of(c);
    const optentry* own = azsyn_opt_lookup(o, LIB_BL_OPTIONS, DS_BL_MODIFIED_BY);
    // Without a user's own WITH list there is nothing to check.
    if (!own || !own->present) return 0;
    std::string text = azsyn_opt_text(o, LIB_BL_OPTIONS, DS_BL_MODIFIED_BY).value_or("");
    const auto clash = azsyn_terminator_clash(text, delimiter, delimiter_text);
    // The list may hold a secret, so it is wiped as soon as it has been checked.
    azsyn_wipe(text);
    if (!clash) return 0;
    // The three texts are the terminator the list names, the one the files are written with, and
    // advice.
    host_call<svc::set_msg_params>(c.hv, 3, clash->named.data(), static_cast<int32_t>(clash->named.size()),
                                   clash->written.data(), static_cast<int32_t>(clash->written.size()),
                                   clash->advice.data(), static_cast<int32_t>(clash->advice.size()));
    return AZ_TERMINATOR_CLASH;
}

// Counts every visible column, requested or not. Example: columns of 10 and 0 bytes give 10*6+72 =
// 132 and 32*6+72 = 264; adding 8 makes 404, which the open rounds up to 408.
size_t row_bound(const table_desc* t) {
    size_t n = 0;
    for (int32_t k = 0; k < t->visible_count; ++k) {
        const table_column& col = t->columns[k];
        // Every byte may double (quotes) and take up to 3 bytes in UTF-8.
        n += static_cast<size_t>(col.value_length > 0 ? col.value_length : 32) * 6 + 72;
    }
    return n + 8;
}

}  // namespace

// Files are closed while their I/O and gzip extensions are still held. The strings are released
// before the qxstring extension that made them, and the pool goes last. files.ioe is set only
// after build_copy succeeds, so a state that stopped earlier closes no files.
azsyn_bulk_state::~azsyn_bulk_state() {
    if (files.ioe) azsyn_close_data_files(&files);
    if (client) client->ops->release(client);
    if (messages) messages->ops->release(messages);
    if (own_to_utf8) own_to_utf8->ops->release(own_to_utf8);
    release_ext(azure);
    release_ext(ioe);
    release_ext(zip);
    release_ext(secure);
    release_string(account);
    release_string(dns_suffix);
    release_string(file_system);
    release_ext(strings);
    if (pool) pool->ops->release(pool);
}

namespace {

status_t bulk_init(load_call& c) {
    stmt_ctx* ctx = c.ctx;
    azsyn_trace(c.hv, "%s: azureSynapseBulkInit: enter");
    // Held in a unique_ptr until the end, so each early return frees, through the destructor, what
    // was loaded so far.
    auto s = std::make_unique<azsyn_bulk_state>();
    // The setup clock serves as both the load's start time and the time writes begin.
    const azsyn_clock setup(c.hv);
    s->t_start = s->t_writes = setup;
    s->tk = module_state().toolkit;
    const azure_opts o = opts_of(c);
    if (!(s->azure = load_ext<qxazure>(s->tk, u"qxazure"))) return AZ_NO_QXAZURE;
    if (!(s->strings = load_ext<qxstring>(s->tk, u"qxstring"))) return AZ_NO_QXSTRING;
    if (!(s->pool = s->tk->ops->create_pool(s->tk, nullptr, 0, "Azure Synapse Analytics (SQL DW) bulkload")))
        return X_ENOMEM;
    if (!(s->ioe = load_ext<qxioe>(s->tk, u"qxioe"))) return AZ_NO_QXIOE;
    // The number of data files is looked up with no library option and defaults to 2.
    const int32_t count = azsyn_opt_number(o, AZ_NO_LIBNAME, DS_BL_NUM_DATAFILES).value_or(2);
    if (count < 1 || count > AZ_MAX_DATAFILES) return AZ_DATAFILES_RANGE;
    // COPY INTO refuses a negative maxerrors only after every file is
    // written and uploaded.
    if (const optentry* m = azsyn_opt_lookup(o, LIB_BL_MAXERRORS, DS_BL_MAXERRORS); m && m->given)
        if (azsyn_opt_number(o, LIB_BL_MAXERRORS, DS_BL_MAXERRORS).value_or(0) < 0) return AZ_MAXERRORS_RANGE;
    // Data files are removed unless BL_DELETE_DATAFILE is NO.
    s->remove_files = !azsyn_opt_is(o, LIB_BL_DELETE_DATAFILE, DS_BL_DELETE_DATAFILE, "NO");
    const bool compress = azsyn_opt_is(o, LIB_BL_COMPRESS, DS_BL_COMPRESS, "YES");
    const optentry* esc = azsyn_opt_lookup(o, LIB_BL_USE_ESCAPE, DS_BL_USE_ESCAPE);
    // Escapes are used only when the option was given and is YES.
    s->rules.use_escape = esc && esc->given && option_is_word(esc, "YES");
    const std::string delimiter = azsyn_opt_text(o, LIB_BL_DELIMITER, DS_BL_DELIMITER).value_or("");
    const optentry* own = azsyn_opt_lookup(o, LIB_BL_OPTIONS, DS_BL_MODIFIED_BY);
    // Values are quoted automatically only when the user has no WITH list of their own.
    s->rules.auto_quote = !(own && own->present);
    // The timeout defaults to 300.
    s->timeout = static_cast<uint32_t>(azsyn_opt_number(o, LIB_BL_TIMEOUT, DS_BL_TIMEOUT).value_or(300));
    const optentry* use_log = azsyn_opt_lookup(o, LIB_BL_USE_LOG, DS_BL_USE_LOG);
    // BL_USE_LOG decides when present; otherwise a nonempty BL_LOG asks for the error file.
    if (use_log && use_log->present) s->use_errfile = option_is_word(use_log, "YES");
    else {
        // An empty BL_LOG names no file: no error file is asked for.
        const std::optional<std::string> log = azsyn_opt_text(o, LIB_BL_LOG, DS_BL_LOG);
        s->use_errfile = log && !log->empty();
    }

    // Names are checked before any connection, so an unsafe one stops the load without signing in.
    if (const status_t rc = check_storage_names(c)) return rc;
    std::string dir = azsyn_opt_text(o, LIB_BL_DEFAULT_DIR, DS_BL_DEFAULT_DIR).value_or("");
    if (dir.empty()) {
        // Without BL_DEFAULT_DIR, the loader's work directory is used.
        if (const int32_t rc = loader_work_dir(c.conn->vector, c.pool(), &dir)) return rc;
    }
    // local_path appends the file name directly, so the folder must end in a slash.
    if (!dir.ends_with('/')) dir += '/';

    if (const status_t rc = connect_storage(c, s.get())) return rc;
    std::string guid;
    if (!guid_text(s->tk, &guid)) return AZ_NO_GUID;
    // One GUID names both the data files and the error file of this load.
    s->base_name = "ZORSRBL_" + guid;
    s->err_name = "ZORSRERR_" + guid;
    if (compress && !(s->zip = load_ext<qxezip>(s->tk, u"qxezip"))) return AZ_NO_QXEZIP;
    // The delimiter byte must be known before check_terminators and build_copy, which both use it.
    if (const status_t rc = delimiter_of(c, delimiter, &s->rules.delimiter)) return rc;
    if (const status_t rc = check_terminators(c, s->rules.delimiter, delimiter)) return rc;
    if (const status_t rc = build_copy(c, s.get())) return rc;
    // The file set gets its extensions and names only now; open_one reads them, and the destructor
    // closes files only once ioe is set.
    s->files.ioe = s->ioe;
    s->files.zip = s->zip;
    s->files.svc = s->tk->ops->status_service(s->tk);
    s->files.local_dir = dir;
    s->files.base = s->base_name;
    s->files.hv = c.hv;
    s->files.tk = s->tk;
    // Under bit 0 of the flag byte the open writes nothing: no buffer, no files.
    const bool write_files = !(ctx->flag_byte & CTXBYTE_NO_AZURE_ROWS);
    if (write_files) {
        const azsyn_clock open_clock(c.hv);
        // The buffer is sized from row_bound's estimate for one row of the table.
        if (const status_t rc = azsyn_open_data_files(&s->files, count, row_bound(ctx->table))) return rc;
        open_clock.log("%s:  Bulkload seconds used for file open:     %10.6f");
    }
    // Character values go out as UTF-8: in any other session through the
    // engine's transcoder, or one of the load's own when the engine made none.
    if (!host_session_utf8(c.hv)) {
        const engine_ctx* engine = engine_of(ctx);
        s->to_utf8 = engine ? engine->tc_session_to_utf8 : nullptr;
        // Outside a UTF-8 session, the engine's transcoder is used when there is one, otherwise
        // one of the load's own when a locale is known. Without a locale, to_utf8 stays null.
        if (!s->to_utf8 && c.hv->locale) {
            s->own_to_utf8 = s->tk->ops->nls_create_transcoder(s->tk, c.hv->locale->session_encoding, ENC_UTF8);
            if (!s->own_to_utf8) return DBU_NOTRANSCODE;
            s->to_utf8 = s->own_to_utf8;
        }
    }
    // The line is made only after every rule is final, because it is built from them.
    s->line = std::make_unique<azure_line>(s->rules);
    // From here the state belongs to the statement, and azureSynapseBulkTerm takes it back.
    c.state->azsyn = s.release();
    // STATE_BULK_LOAD_RUNNING tells azureSynapseBulkTerm that files were opened and must be
    // finished.
    if (write_files) c.state->flags |= STATE_BULK_LOAD_RUNNING;
    setup.log("%s:  Bulkload seconds used for setup:         %10.6f");
    azsyn_trace(c.hv, "%s: azureSynapseBulkInit: exit success");
    return 0;
}

}  // namespace

int32_t azureSynapseBulkInit(stmt_ctx* ctx) {
    load_call c(ctx);
    const status_t rc = bulk_init(c);
    // A failing init is traced with its status in hex; by then its state has already been freed.
    if (rc) azsyn_trace(c.hv, "%s: Exit azureSynapseBulkInit, rc = 0x%.8x", static_cast<unsigned>(rc));
    return rc;
}

int32_t azureSynapseBulkWriteRow(stmt_ctx* ctx, void* host_row) {
    load_call c(ctx);
    const bool call_trace = host_trace_on(c.hv, TRACE_ODBC_CALLS);
    if (call_trace) host_call<svc::trace_printf>(c.hv, "%s: azureSynapseBulkWriteRow: enter", "SQLSRV");
    if (!c.state || !ctx->table || !host_row) return HOST_EBADARG;
    if (!c.state->azsyn) {
        // A row that arrives before any init starts the load itself.
        if (const int32_t rc = azureSynapseBulkInit(ctx)) return rc;
    }
    azsyn_bulk_state* s = c.state->azsyn;
    const table_desc* t = ctx->table;
    const bool requested = t->requested_count > 0 && t->requested;
    const int32_t count = requested ? t->requested_count : t->visible_count;
    const char* row = static_cast<const char*>(host_row);
    azure_line& line = *s->line;
    line.begin();
    // Kept per thread, so each row reuses the buffer of the text before it.
    thread_local std::string text;
    const engine_ctx* engine = engine_of(ctx);
    azsyn_char_session chars;
    // Characters are counted only where one may take more than a byte.
    if (engine && engine->session_char_width > 1) chars.chars = host_call<svc::string_service>(c.hv);
    chars.to_utf8 = s->to_utf8;
    chars.blank_mode = dravello_entry_at(c.dataset, DVD_BLANK_VALUES);
    const char* blank = nullptr;
    int32_t blank_length = 0;
    // A substitute for empty values is taken only when the option has a nonempty text.
    if (option_text(dravello_entry_at(c.dataset, DVD_BLANK_TEXT), &blank, &blank_length) && blank && blank_length > 0)
        chars.blank_text = std::string_view(blank, static_cast<size_t>(blank_length));
    // A value the line cannot hold as one field fails its row, naming the column.
    const auto splits = [&](const column_record* r) {
        // Each failing row sets failed, which azureSynapseBulkTerm hands to azsyn_load_end.
        s->failed = true;
        const std::string shown = shown_delimiter(s->rules.delimiter);
        host_call<svc::set_msg_params>(c.hv, 2, r->name.text, r->name.length, shown.data(),
                                       static_cast<int32_t>(shown.size()));
        return AZ_VALUE_SPLITS_ROW;
    };
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = requested ? t->requested[k] : k;
        const table_column& col = t->columns[index];
        const auto* r = static_cast<const column_record*>(col.column_record);
        const int16_t type = azsyn_type(*r);
        const azsyn_form form = azsyn_form_of(type);
        if (form == azsyn_form::scalar) {
            // The number of time fraction digits depends, among other things, on whether the table
            // was created by this open.
            const int32_t time_digits = loader_time_digits(c.info, (c.state->flags & STATE_CREATED_HERE) != 0, col, *r);
            // A scalar that cannot be written fails the row with EXT_VALUE_RANGE, naming the
            // column.
            if (azsyn_scalar_text(col, *r, type, row, text, time_digits) != 0) {
                s->failed = true;
                host_call<svc::set_msg_params>(c.hv, 1, col.name, static_cast<int32_t>(col.name_length));
                return EXT_VALUE_RANGE;
            }
            // An empty text becomes an empty field; plain fails only when the value cannot stay
            // one field.
            if (text.empty()) line.empty();
            else if (line.plain(text) != 0) return splits(r);
            continue;
        }
        if (form == azsyn_form::binary) {
            const std::string_view bytes = azsyn_value_bytes(col, *r, row);
            if (bytes.empty()) line.empty();
            else if (line.plain(bytes) != 0) return splits(r);
            continue;
        }
        azsyn_char_text v;
        int32_t tc_status = 0;
        // A failed conversion passes the transcoder's status as the message's text.
        if (azsyn_char_value(chars, col, *r, row, s->conv, &v, &tc_status) != 0) {
            s->failed = true;
            host_call<svc::set_msg_params>(c.hv, 1, &tc_status, 4);
            return AZ_UTF8_FAILED;
        }
        if (v.empty) {
            line.empty();
            continue;
        }
        // A NUL byte has no place in the line's text: its row is refused, as the insert road refuses it.
        if (std::memchr(v.text.data(), 0, v.text.size())) {
            s->failed = true;
            host_call<svc::set_msg_params>(c.hv, 1, r->name.text, r->name.length);
            return DBU_VALUE_NUL;
        }
        uint8_t bad = 0;
        const status_t put = line.character(v.text.data(), v.text.size(), &bad);
        if (put == AZ_VALUE_SPLITS_ROW) return splits(r);
        // Any other failure is a byte the line cannot hold; that byte and the column name become
        // the message texts.
        if (put != 0) {
            s->failed = true;
            c.trace("%s: azureSynapseBulkWriteRow: BAD_BYTES", "SQLSRV");
            const int32_t byte = bad;
            host_call<svc::set_msg_params>(c.hv, 2, &byte, 4, r->name.text, r->name.length);
            return AZ_BAD_BYTES;
        }
    }
    // Under an open without files, each row is still built and checked but written nowhere.
    if (s->files.files.empty()) return 0;  // an open that writes no files
    // Set for each row, so flushes are traced only while ODBC call tracing is on.
    s->files.trace_flush = call_trace ? c.hv : nullptr;
    // A failing append marks the whole load failed.
    if (const status_t rc = azsyn_append_row(&s->files, line.finish())) {
        s->failed = true;
        return rc;
    }
    return 0;
}

int32_t azureSynapseBulkTerm(stmt_ctx* ctx) {
    load_call c(ctx);
    c.trace_entry("azureSynapseBulkTerm");
    if (!c.state || !c.state->azsyn) return 0;
    // Ownership comes back here, and the pointer is cleared so a second call returns 0. The state
    // is freed when this function returns.
    std::unique_ptr<azsyn_bulk_state> s(c.state->azsyn);
    c.state->azsyn = nullptr;
    // A load that opened no files has nothing to write, close or upload.
    if (!(c.state->flags & STATE_BULK_LOAD_RUNNING)) {
        azsyn_trace(c.hv, "%s: azureSynapseBulkTerm: exit");
        return 0;
    }
    // The end step gets pointers into s, which stays alive until this function returns.
    azure_load_end e;
    e.files = &s->files;
    e.client = s->client;
    e.opts = opts_of(c);
    e.copy = &s->copy;
    e.err_name = s->err_name;
    e.failed = s->failed;
    e.use_errfile = s->use_errfile;
    e.remove_files = s->remove_files;
    e.timeout = s->timeout;
    e.hv = c.hv;
    e.tk = s->tk;
    e.t_start = s->t_start;
    e.t_writes = s->t_writes;
    // With bit 0 of the flag byte set, run_copy runs no statement: it answers 0 and leaves the
    // loaded count as it was.
    const bool run = !(ctx->flag_byte & 1);
    // Cleared before the end step, so whatever that step answers, the load is no longer marked
    // running.
    c.state->flags &= ~STATE_BULK_LOAD_RUNNING;
    e.run_copy = [&](const std::string& sql, const std::string& log, int64_t* loaded) -> status_t {
        if (!run) return 0;
        // The call's own record: its text lands in the error block.
        const int32_t rc = odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, ctx, c.general_hstmt(), sql.c_str(),
                                                          static_cast<int32_t>(sql.size()), log.c_str(),
                                                          static_cast<int32_t>(log.size()), &c.diag);
        // A failed execute answers AZ_COPY_FAILED through the diagnostics gathered in c.diag.
        if (!odbc_ok(rc)) return c.odbc_failure(c.diag, AZ_COPY_FAILED);
        // COPY INTO counts the rows it loaded; with BL_MAXERRORS it may have rejected some.
        diag_record quiet{};
        int64_t count = -1;
        // The row count uses its own diag record, so a failure here leaves c.diag alone; loaded is
        // set only when the count is read.
        if (odbc_ok(odbc_call<ov_rowcount_fn>(c.hv, OV_SQLROWCOUNT, c.general_hstmt(), &count, &quiet))) *loaded = count;
        // The slot's answer becomes the status of the COPY step.
        return c.conn->vector->op<stmt_op_fn>(SLOT_DUFORC)(ctx);
    };
    const status_t rc = azsyn_load_end(e);
    // Rows the data source rejected are no rows of the table: the host counts them failed.
    if (rc == 0 && e.rejected > 0) ctx->failed_rows += e.rejected;
    azsyn_trace(c.hv, "%s: azureSynapseBulkTerm: exit");
    // The later steps may have set texts of their own.
    if (rc == AZ_COPY_FAILED) c.message_as_param();
    return rc;
}
