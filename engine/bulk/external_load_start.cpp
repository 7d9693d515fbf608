// The start of an external-table load: the data object (a named pipe of
// this process or a data file), CREATE EXTERNAL TABLE, and in pipe mode the
// INSERT ... SELECT handed to the statement worker, whose reader the start
// waits for.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/bulk/azure_status.h"
#include "engine/bulk/external_load_call.h"
#include "engine/bulk/loader_delimiter.h"
#include "engine/bulk/loader_work_dir.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/stmt_worker_control.h"
#include "engine/query/describe_flags.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "host/host_objects.h"

namespace {

using unique_number_fn = int32_t (*)(double* out);

// The local named-pipe namespace prefix; the pipe's name is this prefix followed by the load name,
// cut to EXT_NAME_BYTES - 1 bytes.
constexpr char PIPE_PREFIX[] = "\\\\.\\pipe\\";
// Passed to the fileref assignment as the data file's engine; the trailing blanks pad it to eight
// characters.
constexpr char DISK_ENGINE[] = "DISK    ";
// await_reader sleeps 1000, 2000, ... up to 10000 ms between tries while the reader is not there,
// so it waits about 55 seconds in all before giving up on attempt 11.
constexpr int32_t CONNECT_TRIES = 10;
constexpr int32_t SLEEP_STEP_MS = 1000;
// The pipe's output buffer is a little larger than the 8192-byte write unit set for pipe mode.
constexpr int32_t PIPE_OUT_BUFFER = 8200;
constexpr int32_t PIPE_TIMEOUT_MS = 10000;
constexpr int32_t PIPE_WRITE_UNIT = 8192;
// Buffer size requested when the data file is opened for output.
constexpr int32_t FILE_BUFFER = 8192;

// Returns the entry only when the user gave the option; an absent or ungiven entry yields nullptr,
// so callers can test the result as a flag.
const optentry* given(const optpair* ds, int entry) {
    const optentry* e = option_entry(ds, entry);
    return e && e->given ? e : nullptr;
}

// Yields an empty string for a null entry, a failed text lookup, a null text or a zero length, so
// callers never tell those cases apart.
std::string text_of(const optentry* e) {
    const char* t = nullptr;
    int32_t n = 0;
    return e && option_text(e, &t, &n) && t && n > 0 ? std::string(t, static_cast<size_t>(n)) : std::string();
}

// The data file path: the option value in the DBMS encoding when it has one.
std::string datafile_of(const optentry* e) {
    // Uses the DBMS-encoded copy only when it has text of positive length; otherwise it falls back
    // to the option's plain text.
    if (e && e->value && e->value->dbms_copy.text && e->value->dbms_copy.length > 0)
        return std::string(e->value->dbms_copy.text, static_cast<size_t>(e->value->dbms_copy.length));
    return text_of(e);
}

// A literal with its apostrophes doubled.
std::string literal(const std::string& text) {
    // For example, O'Brien becomes 'O''Brien', so the value cannot end the SQL string early.
    std::string out = "'";
    for (char c : text) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}

// The escape character BL_MODIFIED_BY declares (ESCAPECHAR 'c'), or 0.
char declared_escape(const std::string& options) {
    // The search runs on an uppercased copy so any case matches, but the character is read from
    // the original text at the same offset, and 10 is the length of ESCAPECHAR.
    std::string upper = options;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    const size_t at = upper.find("ESCAPECHAR");
    if (at == std::string::npos) return 0;
    size_t p = at + 10;
    while (p < options.size() && options[p] == ' ') ++p;
    // For ESCAPECHAR '#', p stops at the quote and the '#' after it is returned; a doubled
    // apostrophe inside the quotes ('''') yields an apostrophe. Without a closing quote, 0 is
    // returned.
    if (p + 2 < options.size() && options[p] == '\'') {
        if (options[p + 1] == '\'' && p + 3 < options.size() && options[p + 2] == '\'') return '\'';
        return options[p + 1];
    }
    return 0;
}

// Builds the zeroed per-load state in the pool and attaches it to the statement state before the
// other allocations, so a later X_ENOMEM still leaves c.state->netezza set for netezzaInit's
// release path. The handle starts at the no-pipe sentinel and the fileref is blank-filled.
int32_t allocate_records(load_call& c) {
    host_pool* pool = c.pool();
    auto* nz = static_cast<netezza_state*>(pool_alloc(pool, sizeof(netezza_state), POOL_ZERO));
    if (!nz) return X_ENOMEM;
    c.state->netezza = nz;
    nz->handle = reinterpret_cast<void*>(HOST_PIPE_NONE);
    std::memset(nz->fileref, ' ', sizeof nz->fileref);
    nz->name = static_cast<char*>(pool_alloc(pool, EXT_NAME_BYTES, POOL_ZERO));
    nz->buffer = static_cast<char*>(pool_alloc(pool, EXT_BUFFER_BYTES, 0));
    nz->worker_diag = static_cast<diag_record*>(pool_alloc(pool, sizeof(diag_record), POOL_ZERO));
    if (!nz->name || !nz->buffer || !nz->worker_diag) return X_ENOMEM;
    // Points the worker's diagnostics at the statement's own error text and length, so a refused
    // INSERT's message reaches the statement's error.
    nz->worker_diag->msg_text = c.ctx->error.diag_text;
    nz->worker_diag->msg_length = &c.ctx->error.diag_length;
    return 0;
}

// BL_<DBMS table name>_<unique number>, a '/' or '\' of the name written
// as '_': the name becomes the pipe's and the data file's, where either
// would be a separator. The unique number keeps it apart from others.
int32_t load_name(load_call& c, std::string* name) {
    // The engine supplies the unique number as a double; the cast drops any fraction before it is
    // printed as digits.
    double number = 0;
    const int32_t rc = c.conn->vector->op<unique_number_fn>(SLOT_ENG_UNIQUE_NUMBER)(&number);
    if (rc != 0) return rc;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    // Uses the DBMS table name when it is non-empty, otherwise the member name; for example, table
    // sales/q1 with number 42 gives BL_sales_q1_42.
    const std::string table = c.ctx->dbms_table_name && c.ctx->dbms_table_name_length > 0
                                  ? std::string(c.ctx->dbms_table_name,
                                                static_cast<size_t>(c.ctx->dbms_table_name_length))
                                  : c.member();
    *name = ("BL_" + table + "_" + digits).substr(0, EXT_NAME_BYTES - 1);
    for (char& ch : *name)
        if (ch == '/' || ch == '\\') ch = '_';
    return 0;
}

// Writes CREATE EXTERNAL TABLE <name> SAMEAS <table> USING (DATAOBJECT ('<object>') DELIMITER
// '<d>' REMOTESOURCE 'ODBC' [ESCAPECHAR '<e>'] <options>) into the statement buffer. Each put runs
// only while rc is 0, so the first failure stops the statement and is returned.
int32_t create_external_table(load_call& c, const std::string& object, const std::string& options,
                              bool declare_escape) {
    netezza_state* nz = c.nz();
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w = c.writer();
    const std::string object_literal = literal(object);
    const std::string delimiter_literal = literal(std::string(1, nz->delimiter));
    std::string tail = " REMOTESOURCE 'ODBC' ";
    // ESCAPECHAR is added only when BL_MODIFIED_BY did not declare one, so the option never
    // appears twice.
    if (declare_escape) tail += "ESCAPECHAR " + literal(std::string(1, nz->escape)) + " ";
    int32_t rc = c.sql_reset();
    if (rc == 0) rc = w.put(kw->create);
    if (rc == 0) rc = w.put("EXTERNAL ", 9);
    if (rc == 0) rc = w.put(kw->table);
    if (rc == 0) rc = c.put_external_name();
    if (rc == 0) rc = w.put(" SAMEAS ", 8);
    // The routine in this vector slot appends to the same statement buffer, between SAMEAS and
    // USING.
    if (rc == 0) rc = c.conn->vector->op<int32_t (*)(stmt_ctx*, sql_buffer*)>(SLOT_DUQUALTBL)(c.ctx, &c.state->sql);
    if (rc == 0) rc = w.put(" USING ", 7);
    if (rc == 0) rc = w.put(kw->lparen);
    if (rc == 0) rc = w.put("DATAOBJECT", 10);
    if (rc == 0) rc = w.put(kw->lparen);
    if (rc == 0) rc = w.put(object_literal.data(), static_cast<int32_t>(object_literal.size()));
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc == 0) rc = w.put(" DELIMITER ", 11);
    if (rc == 0) rc = w.put(delimiter_literal.data(), static_cast<int32_t>(delimiter_literal.size()));
    if (rc == 0) rc = w.put(tail.data(), static_cast<int32_t>(tail.size()));
    if (rc == 0 && !options.empty()) rc = w.put(options.data(), static_cast<int32_t>(options.size()));
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc != 0) return rc;
    // A local diagnostics record pointing into the statement's error, so a failed execution's
    // message lands where the caller reports it.
    diag_record d{};
    d.msg_text = c.ctx->error.diag_text;
    d.msg_length = &c.ctx->error.diag_length;
    const int32_t exec = c.exec_sql(&d);
    if (!odbc_ok(exec)) return c.odbc_failure(d, EXT_CREATE_FAILED);
    // The flag is set only after a successful execution, so the state records the table only when
    // it exists.
    nz->flags |= EXT_TABLE_MADE;
    return 0;
}

// The data file is always a new one: a file of that name that exists (a
// user's BL_DATAFILE) is refused, never emptied and then removed.
int32_t open_data_file(load_call& c, const std::string& path, bool given) {
    netezza_state* nz = c.nz();
    // Uses the statement's task when it has one, otherwise the host vector's.
    void* task = c.ctx->task ? c.ctx->task : c.hv->task;
    int32_t rc = host_call<svc::fileref_assign>(c.hv, nz->fileref, task, DISK_ENGINE, path.data(),
                                               static_cast<int32_t>(path.size()), 0);
    if (rc != 0) return rc;
    // The flag is set before the open, so the state shows the assigned fileref even when the open
    // fails.
    nz->flags |= EXT_REF_ASSIGNED;
    // FILE_ATTR_NEW_ONLY makes the open fail with FILE_EEXISTS instead of overwriting an existing
    // file.
    const host_file_attrs attrs{FILE_ATTR_KIND_SEQUENTIAL, FILE_ATTR_ACCESS_OUTPUT, FILE_BUFFER, FILE_ATTR_NEW_ONLY};
    host_file* file = nullptr;
    rc = host_call<svc::file_open>(c.hv, &file, nz->fileref, task, &attrs);
    // Only a user-given BL_DATAFILE gets the named message; for a generated name the raw
    // FILE_EEXISTS is returned.
    if (rc == FILE_EEXISTS && given) {
        host_call<svc::set_msg_params>(c.hv, 1, path.data(), static_cast<int32_t>(path.size()));
        return EXT_DATAFILE_EXISTS;
    }
    if (rc != 0) return rc;
    nz->handle = file;
    nz->flags |= EXT_FILE_OPEN | EXT_FILE_MADE;
    int32_t unit = 0;
    rc = host_call<svc::file_info>(c.hv, file, nz->fileref, task, FILE_INFO_WRITE_UNIT, 0, &unit);
    // Without a write unit a partial write could never advance.
    if (rc == 0 && unit <= 0) rc = FILE_EBADARG;
    if (rc == 0) nz->write_unit = unit;
    return rc;
}

// Hands the INSERT to the worker and holds its request slot for the load.
void post_insert(load_call& c, stmt_worker_record* w) {
    netezza_state* nz = c.nz();
    // Marking the slot held is what makes start_pipe refuse a second load on the same worker.
    w->held = 1;
    // Every request field is filled before the work event is posted, so the worker never reads a
    // half-written request.
    w->req_hstmt = c.general_hstmt();
    w->req_text = c.state->sql.text;
    w->req_diag = nz->worker_diag;
    w->req_op = 0;  // SQLExecDirect
    w->req_rc = 0;
    nz->flags |= EXT_REQUEST_POSTED;
    host_event* work = w->events[WEV_WORK];
    work->ops->post(work, 0);
}

// The loading statement ended before it opened the pipe: it was refused,
// and the data source's words say why (the answer stays for the load's end).
bool insert_ended(const stmt_worker_record* w) {
    // Tests the done event without waiting; a nonzero result means the worker has finished the
    // request.
    host_event* done = w->events[WEV_DONE];
    return done->ops->test(done, nullptr) != 0;
}

// The pipe is non-blocking, so a connect reports PIPE_ERR_LISTENING until the INSERT's reader
// opens it. PIPE_ERR_CONNECTED means the reader opened it before this call, which also counts as
// success.
int32_t await_reader(load_call& c, host_pipe pipe, const stmt_worker_record* w) {
    int32_t sleep_ms = 0;
    for (int32_t attempt = 1;; ++attempt) {
        const int32_t rc = host_call<svc::pipe_connect>(c.hv, pipe);
        if (rc == 0 || rc == PIPE_ERR_CONNECTED) return 0;
        // Checking the worker on each listening result ends the wait early when the INSERT has
        // already returned something other than 0 or 1, ODBC's two success codes, and reports the
        // worker's diagnostics instead of a pipe error.
        if (rc == PIPE_ERR_LISTENING && insert_ended(w) && w->req_rc != 0 && w->req_rc != 1) {
            c.trace("netezzaInit:  the load's statement ended before it opened the pipe");
            return c.odbc_failure(*c.nz()->worker_diag, EXT_LOAD_FAILED);
        }
        // Any other connect error, or an 11th listening result, ends the wait; the worker's answer
        // is still preferred when it has failed.
        if (rc != PIPE_ERR_LISTENING || attempt > CONNECT_TRIES) {
            c.trace("netezzaInit:  failed to connect to pipe!!!!");
            if (insert_ended(w) && w->req_rc != 0 && w->req_rc != 1)
                return c.odbc_failure(*c.nz()->worker_diag, EXT_LOAD_FAILED);
            return c.pipe_failure("ConnectNamedPipe", rc);
        }
        // The sleep grows by one step per attempt, and the yield lets other host tasks run between
        // tries.
        sleep_ms += SLEEP_STEP_MS;
        host_call<svc::sleep>(c.hv, sleep_ms, 0, 0);
        host_call<svc::yield>(c.hv);
    }
}

int32_t start_pipe(load_call& c) {
    netezza_state* nz = c.nz();
    dbms_vector* vector = c.conn->vector;
    auto* engine = static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    int32_t rc = 0;
    // Starts the statement worker only when the engine has none, and records that this load
    // started it.
    if (!engine->worker) {
        rc = stmt_worker_start(vector);
        if (rc != 0) return rc;
        nz->flags |= EXT_OWN_WORKER;
        c.trace("netezzaInit:  initialized worker thread");
    }
    stmt_worker_record* w = engine->worker;
    // Another open's load holds the request slot: this one cannot run beside it.
    if (w->held) return HOST_EREFUSED;
    host_pipe pipe = HOST_PIPE_NONE;
    // One outbound instance in non-blocking byte mode. It is created before the INSERT is posted
    // so that the reader's open can find it.
    rc = host_call<svc::pipe_create>(c.hv, nz->name, PIPE_OPEN_OUTBOUND, PIPE_MODE_BYTE_NOWAIT, 1, PIPE_OUT_BUFFER, 0,
                                     PIPE_TIMEOUT_MS, &pipe);
    if (rc != 0) return c.pipe_failure("CreateNamedPipe", rc);
    // The handle is stored at once, so the state holds the pipe on every later return.
    nz->handle = reinterpret_cast<void*>(pipe);
    nz->write_unit = PIPE_WRITE_UNIT;
    rc = c.build_insert();
    if (rc != 0) return rc;
    // post_insert hands the worker the statement buffer's text as it is at this point, so the
    // INSERT must be built first.
    post_insert(c, w);
    return await_reader(c, pipe, w);
}

}  // namespace

// Sets up one load: state, name, data object, delimiter and escape, the external table, then
// either the pipe with its running INSERT or the new data file. Any failure after the state exists
// goes through ext_release with the status.
int32_t netezzaInit(stmt_ctx* ctx) {
    load_call c(ctx);
    const std::string member = c.member();
    c.trace("%s: Enter netezzaInit, table is %s, statement %d, connection %d", "SQLSRV", member.c_str(),
            ctx->statement_number, c.conn->connection_number);
    const optentry* use_pipe = option_entry(c.dataset, DS_BL_USE_PIPE);
    // Pipe mode is the default: it applies when BL_USE_PIPE is missing, not present, or YES.
    const bool pipe_mode = !use_pipe || !use_pipe->present || option_is_word(use_pipe, "YES");
    const optentry* datafile = given(c.dataset, DS_BL_DATAFILE);
    // A pipe load refuses the data-file options before any state is built.
    if (pipe_mode && (datafile || given(c.dataset, DS_BL_DELETE_DATAFILE))) return EXT_PIPE_WITH_FILE;

    ctx->error.kind = ERRKIND_CLEARED;
    // A statement state that already has load state is refused rather than reused.
    int32_t rc = c.state->netezza ? HOST_EREFUSED : allocate_records(c);
    netezza_state* nz = c.nz();
    std::string name;
    if (rc == 0) rc = load_name(c, &name);
    std::string object;
    if (rc == 0) {
        if (pipe_mode) {
            nz->flags |= EXT_PIPE;
            // For example, the name BL_T_42 gives \\.\pipe\BL_T_42. The copy goes into the zeroed
            // name buffer, which keeps a terminating NUL.
            object = (PIPE_PREFIX + name).substr(0, EXT_NAME_BYTES - 1);
            std::memcpy(nz->name, object.data(), object.size());
        } else if (datafile) {
            // A user-given data file is used as given; nz->name stays empty.
            object = datafile_of(datafile);
        } else {
            // In DRAVELLO's work folder, which only the user may enter, not
            // in the current directory, where others may read the rows.
            const std::string file = (name + ".dat").substr(0, EXT_NAME_BYTES - 1);
            std::memcpy(nz->name, file.data(), file.size());
            std::string folder;
            rc = loader_work_dir(c.conn->vector, c.pool(), &folder);
            object = folder + "/" + file;
        }
    }
    if (rc == 0) {
        // The default delimiter is '|'. A delimiter that numbers or dates could contain is
        // reported by its shown form; any other fault gets the generic bad-delimiter status.
        const loader_delimiter d = read_loader_delimiter(text_of(given(c.dataset, DS_BL_DELIMITER)), '|');
        nz->delimiter = static_cast<char>(d.byte);
        if (d.fault == delimiter_fault::in_values) {
            const std::string shown = shown_delimiter(d.byte);
            host_call<svc::set_msg_params>(c.hv, 1, shown.data(), static_cast<int32_t>(shown.size()));
            rc = LOADER_DELIMITER_IN_VALUES;
        } else if (d.fault != delimiter_fault::none) {
            rc = AZ_BAD_DELIMITER;
        }
    }
    const std::string options = text_of(given(c.dataset, DS_BL_MODIFIED_BY));
    bool declare_escape = false;
    if (rc == 0) {
        // An escape declared in the options is kept and not written again. Otherwise the escape is
        // a backslash, or '^' when the delimiter is itself a backslash, so the two never coincide.
        nz->escape = declared_escape(options);
        declare_escape = nz->escape == 0;
        if (declare_escape) nz->escape = nz->delimiter == '\\' ? '^' : '\\';
        rc = create_external_table(c, object, options, declare_escape);
    }
    if (rc == 0 && !pipe_mode) {
        // In file mode the object path is kept in the pool with a NUL after it, for use after this
        // call returns.
        nz->object = static_cast<char*>(pool_alloc(c.pool(), static_cast<int64_t>(object.size()) + 1, POOL_ZERO));
        if (!nz->object) rc = X_ENOMEM;
        else std::memcpy(nz->object, object.data(), object.size());
        nz->object_length = static_cast<int32_t>(object.size());
    }
    // Pipe mode starts the worker's INSERT and waits for its reader; file mode opens the new data
    // file at the object path.
    if (rc == 0) rc = pipe_mode ? start_pipe(c) : open_data_file(c, object, datafile != nullptr);
    if (rc == 0) {
        // The running flag is set only when every step succeeded.
        c.state->flags |= STATE_BULK_LOAD_RUNNING;
        c.trace("netezzaInit: exit success");
    } else if (c.state->netezza) {
        ext_release(c, true, &rc);
    }
    c.trace("%s: Exit netezzaInit, rc = 0x%.8x", "SQLSRV", static_cast<uint32_t>(rc));
    return rc;
}
