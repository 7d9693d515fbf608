/*
 * Carries out an emulated external-table load over a libpq connection of its own.
 * run_external_load connects, learns which target columns are bytea, starts COPY FROM STDIN, then
 * pulls bytes from the data object through object_reader, turns them into COPY text with
 * line_converter, and sends complete lines once about 64 KiB have gathered. Cancel is a shared
 * flag that the reader checks between reads. A reading or conversion failure aborts the COPY with
 * its reason; a server refusal has its line number recast as a row of the load and reported
 * through standin::load_refused_row.
 */
#include "platform/emulate/netezza_load.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/standin.h"

namespace emulate {

// Returns null with libpq's message on failure, after freeing the failed connection object; an
// empty field of pg leaves that parameter to libpq's defaults.
PGconn* connect_pg(const pg_target& pg, std::string* message) {
    const char* keys[] = {"host", "port", "dbname", "user", "password", "application_name", nullptr};
    const char* values[] = {pg.host.c_str(),     pg.port.c_str(), pg.dbname.c_str(), pg.user.c_str(),
                            pg.password.c_str(), "kestrion-emulation", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        *message = PQerrorMessage(conn);
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

namespace {

// A data object starting with this prefix is a named pipe, read from the FIFO path that standin
// maps it to.
constexpr char PIPE_PREFIX[] = "\\\\.\\pipe\\";
// The size of each read, and the threshold at which buffered COPY text is sent.
constexpr size_t COPY_CHUNK = 1 << 16;
// Columns of this type OID take their fields as raw bytes.
constexpr Oid BYTEA_TYPE = 17;  // PostgreSQL's bytea

// Strips trailing line feeds and blanks from libpq's messages.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Turns the external table's lines into COPY text. A field ends at each
// unescaped delimiter; an empty field is NULL; a line ends after its last
// field's delimiter and a line feed. A field of a binary column is its
// bytes as they are (an escaped zero its NUL byte), never an escape form
// of the target's.
class line_converter {
public:
    // binary holds one flag per target column; a field past its end is text.
    line_converter(const external_table& t, std::vector<bool> binary) : t_(t), binary_(std::move(binary)) {}

    // Feeds bytes; complete rows go to out. False with the reason on bad input.
    bool feed(const char* p, size_t n, std::string& out) {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            // The character after an escape is taken literally, except that an escaped 0 is a NUL
            // byte, allowed only in a binary column.
            if (escaped_) {
                escaped_ = false;
                if (c == '0' && !binary_field()) return fail("a NUL byte cannot be loaded as text");
                put(c == '0' ? '\0' : c);
                continue;
            }
            // A zero escape character turns escaping off.
            if (t_.escape && c == t_.escape) {
                escaped_ = true;
                continue;
            }
            if (c == t_.delimiter) {
                end_field(out);
                continue;
            }
            // A line feed ends a row only right after a delimiter: with ',' as the delimiter,
            // a,b,\n gives two fields, while a,b\n fails, and so does a line feed on its own.
            if (c == '\n') {
                if (!field_.empty() || field_started_) return fail("a line does not end with a delimiter");
                if (row_fields_ == 0) return fail("an empty line");
                // COPY's row terminator; rows_ counts the rows completed so far.
                out.push_back('\n');
                row_fields_ = 0;
                ++rows_;
                continue;
            }
            put(c);
        }
        return true;
    }
    // At the end of data nothing may be pending: a partial field, a dangling escape or a row
    // without its line feed fails.
    bool finish() {
        if (escaped_ || !field_.empty() || field_started_ || row_fields_ != 0) return fail("the last line is cut short");
        return true;
    }
    int64_t rows() const { return rows_; }
    const std::string& error() const { return error_; }

private:
    void put(char c) {
        field_.push_back(c);
        field_started_ = true;
    }
    // Whether the field at the current position lands in a bytea column.
    bool binary_field() const {
        return static_cast<size_t>(row_fields_) < binary_.size() && binary_[static_cast<size_t>(row_fields_)];
    }
    void end_field(std::string& out) {
        if (row_fields_ > 0) out.push_back('\t');
        // A field with no characters at all becomes NULL, so a text column never receives an empty
        // string; an escaped character counts, so that field is not NULL.
        if (!field_started_) {
            out += "\\N";
        } else if (binary_field()) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\\\x";
            for (const char c : field_) {
                out.push_back(HEX[static_cast<unsigned char>(c) >> 4]);
                out.push_back(HEX[static_cast<unsigned char>(c) & 15]);
            }
        } else {
            // Text fields escape COPY's special characters; the external delimiter needs none,
            // since fields are tab-separated.
            for (char c : field_) {
                switch (c) {
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: out.push_back(c);
                }
            }
        }
        field_.clear();
        field_started_ = false;
        ++row_fields_;
    }
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    const external_table& t_;
    std::vector<bool> binary_;  // by field: the target's column is binary
    std::string field_;
    bool field_started_ = false;
    bool escaped_ = false;
    int row_fields_ = 0;
    int64_t rows_ = 0;
    std::string error_;
};

// Reads the data object in pieces; 1 with bytes, 0 at its end, -1 on failure or cancel.
class object_reader {
public:
    // A failed lookup or open leaves fd_ at -1 with error_ set, so read_some answers -1 and
    // error() gives the reason.
    object_reader(const external_table& t, const std::atomic<bool>& cancel) : cancel_(cancel) {
        const std::string& object = t.data_object;
        pipe_ = object.rfind(PIPE_PREFIX, 0) == 0;
        const std::string path = pipe_ ? standin::pipe_fifo_path(object) : standin::host_file_path(object);
        if (path.empty()) {
            error_ = "the data object " + object + " does not exist";
            return;
        }
        // A pipe opens non-blocking, so neither the open nor a read waits on a writer; readiness
        // is polled instead.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipe_ ? O_NONBLOCK : 0));
        if (fd_ < 0) error_ = "the data object " + object + " cannot be opened";
    }
    ~object_reader() {
        if (fd_ >= 0) close(fd_);
    }
    int read_some(char* buffer, size_t capacity, size_t* got) {
        *got = 0;
        if (fd_ < 0) return -1;
        for (;;) {
            if (cancel_.load()) {
                error_ = "cancelled";
                return -1;
            }
            // Polls in 50 ms steps, so an idle pipe still sees a cancel within about that time.
            if (pipe_) {
                pollfd p{fd_, POLLIN, 0};
                const int ready = poll(&p, 1, 50);
                if (ready == 0) continue;
                if (ready < 0 && errno == EINTR) continue;
            }
            const ssize_t n = read(fd_, buffer, capacity);
            if (n > 0) {
                *got = static_cast<size_t>(n);
                return 1;
            }
            if (n == 0) return 0;
            // Both retry from the top of the loop, which checks cancel again first.
            if (errno == EINTR || errno == EAGAIN) continue;
            error_ = "the data object cannot be read";
            return -1;
        }
    }
    const std::string& error() const { return error_; }

private:
    const std::atomic<bool>& cancel_;
    bool pipe_ = false;
    int fd_ = -1;
    std::string error_;
};

// PostgreSQL names the line of its COPY, which is the row of the load: the
// message says so in the load's words, and the row is recorded for the
// writer of the rows to name (its own first row is line 1 here).
std::string copy_failure_message(const PGresult* r) {
    std::string message = trimmed(PQresultErrorMessage(r));
    const char* context = PQresultErrorField(r, PG_DIAG_CONTEXT);
    if (!context) return message;
    const std::string copy_context = context;
    const size_t line = copy_context.find(", line ");
    if (copy_context.rfind("COPY ", 0) != 0 || line == std::string::npos) return message;
    size_t end = line + 7;
    int64_t row = 0;
    while (end < copy_context.size() && copy_context[end] >= '0' && copy_context[end] <= '9')
        row = row * 10 + (copy_context[end++] - '0');
    if (row <= 0) return message;
    standin::load_refused_row(row - 1);
    const size_t at = message.find(copy_context.substr(0, end));
    if (at != std::string::npos) message.replace(at, end, "row " + std::to_string(row) + " of the load");
    return message;
}

load_outcome failed(std::string state, std::string message) {
    load_outcome o;
    o.sqlstate = std::move(state);
    o.message = std::move(message);
    return o;
}

}  // namespace

// Probes the table with a query that returns no rows; an empty result means the server could run
// it. A connection failure gives 08001, and a server error its own SQLSTATE, or HY000 when it has
// none.
std::string check_table(const pg_target& pg, const std::string& table, std::string* sqlstate) {
    std::string message;
    PGconn* conn = connect_pg(pg, &message);
    if (!conn) {
        *sqlstate = "08001";
        return trimmed(message);
    }
    const std::string probe = "SELECT * FROM " + table + " WHERE 1 = 0";
    PGresult* r = PQexec(conn, probe.c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        *sqlstate = state ? state : "HY000";
        out = trimmed(PQresultErrorMessage(r));
    }
    PQclear(r);
    PQfinish(conn);
    return out;
}

load_outcome run_external_load(const pg_target& pg, const external_table& t, const std::atomic<bool>& cancel,
                               bool never_open) {
    // Waits only for cancel, checking every 5 ms, and never connects or opens the data object.
    if (never_open) {
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return failed("HY008", "the load was cancelled before its reader opened the data object");
    }
    std::string message;
    PGconn* conn = connect_pg(pg, &message);
    if (!conn) return failed("08001", trimmed(message));
    load_outcome out;
    // The target's binary columns, by position, as the external table takes them.
    std::vector<bool> binary;
    const std::string probe = "SELECT * FROM " + t.target + " WHERE 1 = 0";
    PGresult* shape = PQexec(conn, probe.c_str());
    // If the probe fails, binary stays empty and every field loads as text; the COPY below then
    // reports the server's error.
    if (PQresultStatus(shape) == PGRES_TUPLES_OK)
        for (int k = 0; k < PQnfields(shape); ++k) binary.push_back(PQftype(shape, k) == BYTEA_TYPE);
    PQclear(shape);
    const std::string copy = "COPY " + t.target + " FROM STDIN";
    PGresult* r = PQexec(conn, copy.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        out = failed(state ? state : "HY000", trimmed(PQresultErrorMessage(r)));
        PQclear(r);
        PQfinish(conn);
        return out;
    }
    PQclear(r);

    object_reader reader(t, cancel);
    line_converter lines(t, std::move(binary));
    std::string text;
    text.reserve(COPY_CHUNK * 2);
    // thread_local keeps the 64 KiB buffer off the stack and separate for loads on different
    // threads.
    static thread_local char buffer[COPY_CHUNK];
    std::string abort_reason;
    bool converted = true;  // false: the failure was the reading of the data object
    for (;;) {
        size_t got = 0;
        const int rc = reader.read_some(buffer, sizeof buffer, &got);
        if (rc < 0) {
            abort_reason = reader.error();
            converted = false;
            break;
        }
        if (rc == 0) {
            if (!lines.finish()) abort_reason = lines.error();
            break;
        }
        if (!lines.feed(buffer, got, text)) {
            abort_reason = lines.error();
            break;
        }
        // Sends only up to the last complete line, and only once that reaches COPY_CHUNK bytes:
        // with its last line feed at index 69990, 69991 bytes go and the rest waits for the next
        // read.
        const size_t complete = text.rfind('\n');
        if (complete != std::string::npos && complete + 1 >= COPY_CHUNK) {
            if (PQputCopyData(conn, text.data(), static_cast<int>(complete + 1)) != 1) {
                abort_reason = trimmed(PQerrorMessage(conn));
                converted = false;
                break;
            }
            text.erase(0, complete + 1);
        }
    }
    // The rest, which ends with a line feed after a clean finish, is sent after the loop; after
    // any abort nothing more is sent.
    if (abort_reason.empty() && !text.empty() && PQputCopyData(conn, text.data(), static_cast<int>(text.size())) != 1) {
        abort_reason = trimmed(PQerrorMessage(conn));
        converted = false;
    }
    // A non-null reason makes libpq abort the COPY, so the server loads none of its rows.
    PQputCopyEnd(conn, abort_reason.empty() ? nullptr : abort_reason.c_str());
    std::string state = "HY000";
    std::string server_message;
    bool ok = true;
    // Drains every result. The server's message is kept only when no abort reason exists, since an
    // aborted COPY's error would only echo that reason.
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (s) state = s;
            if (abort_reason.empty()) server_message = copy_failure_message(r);
        }
        PQclear(r);
    }
    PQfinish(conn);
    // The cases go in order: cancel, then a reading or sending failure, then a conversion failure,
    // then a server refusal.
    if (!abort_reason.empty() && abort_reason == "cancelled") return failed("HY008", abort_reason);
    if (!abort_reason.empty() && !converted) return failed("22000", abort_reason);
    // The server counts only the lines sent before the abort: the row is
    // the converter's own, the one it was reading.
    if (!abort_reason.empty()) {
        // After four good rows the fifth is refused: it is recorded as 4 and named row 5.
        standin::load_refused_row(lines.rows());
        return failed("22000", "row " + std::to_string(lines.rows() + 1) + " of the load: " + abort_reason);
    }
    if (!ok) return failed(state, server_message);
    out.ok = true;
    // The rows counted are the converter's lines, all of which the server accepted.
    out.rows = lines.rows();
    return out;
}

}  // namespace emulate
