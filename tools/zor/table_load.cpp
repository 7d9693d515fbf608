#include "tools/zor/table_load.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/load_start.h"
#include "tools/zor/progress.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

constexpr int32_t k_array_bytes = 1 << 20;
constexpr int32_t k_not_found = -12345;
// The driver's warning that the row array was refused: one row per execute.
constexpr int32_t k_no_insert_array = static_cast<int32_t>(0x1012783Cu);

volatile std::sig_atomic_t g_signal = 0;
extern "C" void on_signal(int s) { g_signal = s; }

// SIGINT and SIGTERM only mark the load, which stops after the call it is in.
class signal_guard {
public:
    signal_guard() {
        g_signal = 0;
        struct sigaction a {};
        a.sa_handler = on_signal;
        sigemptyset(&a.sa_mask);
        a.sa_flags = SA_RESTART;
        sigaction(SIGINT, &a, &old_int_);
        sigaction(SIGTERM, &a, &old_term_);
    }
    ~signal_guard() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }
    signal_guard(const signal_guard&) = delete;
    signal_guard& operator=(const signal_guard&) = delete;

private:
    struct sigaction old_int_ {}, old_term_ {};
};

struct option_span {
    size_t begin = 0, end = 0;
    std::string name, value;
};

// NAME=value pieces of an option text; a word without '=' is a piece too.
std::vector<option_span> scan_options(const std::string& t) {
    std::vector<option_span> out;
    const auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(t[i])) != 0; };
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && space(i)) ++i;
        if (i >= t.size()) break;
        option_span o;
        o.begin = i;
        while (i < t.size() && !space(i) && t[i] != '=') o.name += t[i++];
        size_t j = i;
        while (j < t.size() && space(j)) ++j;
        if (j < t.size() && t[j] == '=') {
            i = j + 1;
            while (i < t.size() && space(i)) ++i;
            if (i < t.size() && (t[i] == '\'' || t[i] == '"')) {
                const char q = t[i++];
                while (i < t.size()) {
                    if (t[i] == q && i + 1 < t.size() && t[i + 1] == q) {
                        o.value += q;
                        i += 2;
                    } else if (t[i] == q) {
                        ++i;
                        break;
                    } else {
                        o.value += t[i++];
                    }
                }
            } else {
                while (i < t.size() && !space(i)) o.value += t[i++];
            }
        }
        if (o.name.empty() && i == o.begin) ++i;  // a lone '='
        o.end = i;
        out.push_back(std::move(o));
    }
    return out;
}

bool named(const option_span& o, const char* name) { return strcasecmp(o.name.c_str(), name) == 0; }

// The rows per array of the user's INSERTBUFF (data-set options first), 0 when none is given.
int32_t given_insert_rows(const load_target& t, bool* given) {
    std::string value;
    *given = option_value(t.dataset, "INSERTBUFF", &value) || option_value(t.libname, "INSERTBUFF", &value);
    if (!*given) return 0;
    const long n = std::strtol(value.c_str(), nullptr, 10);
    return n < 1 ? 1 : static_cast<int32_t>(std::min<long>(n, INT32_MAX));
}

// A loader road takes no insert array.
bool loads_in_bulk(const load_target& t) {
    std::string v;
    return t.bulk_copy_handle || option_value(t.dataset, "BULKLOAD", &v) || option_value(t.libname, "BULKLOAD", &v) ||
           option_value(t.dataset, "BCP", &v) || option_value(t.libname, "BCP", &v);
}

class loader {
public:
    loader(const load_target& t, row_feed& feed) : t_(t), feed_(feed), s_(*t.session) {}

    int run(long long* written) {
        signal_guard guard;
        bool given = false;
        array_rows_ = given_insert_rows(t_, &given);
        std::string options = t_.dataset;
        if (loads_in_bulk(t_)) {
            array_rows_ = 1;
        } else if (!given) {
            array_rows_ = default_insert_rows(t_.columns);
            options += " INSERTBUFF=" + std::to_string(array_rows_);
        }
        options_ = options;

        const bool existed = s_.ops()->table_exists(s_.vector(), t_.library, t_.table.data(),
                                                    static_cast<int32_t>(t_.table.size())) == 0;
        stmt_ctx* out = nullptr;
        int32_t rc = open(options_, t_.replace, &out);
        if (rc == HOST_EREFUSED && !t_.replace) {
            std::fprintf(stderr, "zor: %s: the table %s exists already; add --replace to replace it\n", t_.command,
                         t_.table.c_str());
            return EXIT_FAILED;
        }
        if (rc != 0) {
            zor_report(open_what().c_str(), rc);
            // A table this open made before it failed goes again; one that was there stays.
            if (!existed && exists()) return clean_up(EXIT_FAILED, false);
            return EXIT_FAILED;
        }

        long long sent = 0;
        int exit_code = EXIT_OK;
        bool write_failed = false;
        bool load_not_started = false;  // the first row's failure was the loader's start
        long long failed_row = -1;  // the row whose output_row call failed
        std::string failure;
        zor_progress progress(std::strcmp(t_.command, "copy") == 0 ? "copied" : "written");
        for (;;) {
            if (g_signal) break;
            const int got = feed_.next(out->table, out->host_row);
            if (got == 0) break;
            if (got < 0) {
                exit_code = EXIT_FAILED;
                break;
            }
            const size_t slot = static_cast<size_t>(sent % array_rows_);
            if (array_rows_ > 1) feed_.keep(slot, out->table, out->host_row);
            rc = s_.ops()->output_row(s_.vector(), out);
            if (rc < 0) {
                failure = standin::status_message(rc);
                failed_row = sent;
                // A loader's start names no row; a loader that refused an
                // earlier row of its batch says which.
                if (sent == 0 && loads_in_bulk(t_) && load_start_failure(rc)) {
                    failed_row = -1;
                    load_not_started = true;
                }
                if (const long long refused = standin::load_refused_row_take(); refused >= 0 && refused < sent)
                    failed_row = refused;
                write_failed = true;
                exit_code = EXIT_FAILED;
                break;
            }
            if (rc == k_no_insert_array) array_rows_ = 1;
            ++sent;
            progress.update(sent);
        }
        progress.end();
        rc = close(out);
        long long window_begin = -1, window_end = -1;  // the rows of the failed array
        if (write_failed) {
            if (array_rows_ > 1 && failed_row % array_rows_ == array_rows_ - 1) {
                window_begin = failed_row - array_rows_ + 1;
                window_end = failed_row + 1;
            }
        } else if (rc < 0 && !g_signal) {
            failure = standin::status_message(rc);
            exit_code = EXIT_FAILED;
            write_failed = true;
            // A bulk load fails at its end; its loader may know the row.
            if (const long long refused = standin::load_refused_row_take(); refused >= 0 && refused < sent)
                failed_row = refused;
            if (array_rows_ > 1 && sent % array_rows_ != 0) {
                window_begin = sent - sent % array_rows_;
                window_end = sent;
            }
        }
        if (rc > 0 && exit_code == EXIT_OK)
            std::fprintf(stderr, "zor: %s (end of output): %s\n", t_.command, standin::status_message(rc).c_str());

        if (exit_code == EXIT_OK && !g_signal) {
            *written = sent;
            std::printf("%lld row%s %s\n", sent, sent == 1 ? "" : "s", t_.done_text.c_str());
            return EXIT_OK;
        }
        if (g_signal) {
            std::fprintf(stderr, "zor: %s: interrupted by %s\n", t_.command, g_signal == SIGINT ? "SIGINT" : "SIGTERM");
            exit_code = 128 + g_signal;
            return clean_up(exit_code, rc >= 0 && !write_failed, sent);
        }
        if (!write_failed) return clean_up(exit_code, rc >= 0, sent);  // the feed failed and reported it

        // Which row of the array: each sent again alone into the table made anew.
        bool remade = false;
        if (window_begin >= 0) {
            remade = true;
            failed_row = resend(window_begin, window_end, &failure);
        }
        if (load_not_started) {
            std::fprintf(stderr, "zor: %s: the load could not start: %s\n", t_.command, failure.c_str());
        } else if (failed_row >= 0) {
            std::fprintf(stderr, "zor: %s: %s\n", feed_.row_what(failed_row).c_str(), failure.c_str());
        } else if (window_begin >= 0) {
            const std::string first = feed_.row_what(window_begin), last = feed_.row_what(window_end - 1);
            std::fprintf(stderr, "zor: %s (an array of rows, from %s to %s): %s\n", t_.command, first.c_str(),
                         last.c_str(), failure.c_str());
        } else {
            std::fprintf(stderr, "zor: %s (end of output): %s\n", t_.command, failure.c_str());
        }
        if (!t_.keep_partial) return clean_up(exit_code, false);
        if (!remade) {
            // One row per execute: those before the failing one are in the table.
            if (failed_row >= 0 && rc >= 0) return clean_up(exit_code, true, failed_row);
            return clean_up(exit_code, false);
        }
        return rewrite(exit_code, failed_row >= 0 ? failed_row : window_begin);
    }

private:
    std::string open_what() const {
        return std::string(t_.command) + (std::string(t_.command) == "copy" ? ": creating the table" : "");
    }

    int32_t open(const std::string& options, bool replace, stmt_ctx** out) {
        output_table_spec spec{};
        spec.table = t_.table.data();
        spec.table_length = static_cast<int32_t>(t_.table.size());
        spec.dataset_options = options.data();
        spec.dataset_length = static_cast<int32_t>(options.size());
        spec.columns = t_.columns.data();
        spec.column_count = static_cast<int32_t>(t_.columns.size());
        spec.replace = replace ? 1 : 0;
        return t_.bulk_copy_handle
                   ? s_.ops()->bulk_copy_open(s_.vector(), t_.library, &spec, t_.bulk_copy_handle, out)
                   : s_.ops()->output_open(s_.vector(), t_.library, &spec, out);
    }
    int32_t close(stmt_ctx* out) {
        return t_.bulk_copy_handle ? s_.ops()->bulk_copy_close(s_.vector(), out)
                                   : s_.ops()->output_close(s_.vector(), out);
    }
    bool exists() {
        return s_.ops()->table_exists(s_.vector(), t_.library, t_.table.data(), static_cast<int32_t>(t_.table.size())) ==
               0;
    }

    // The kept rows [begin, end) one per execute into the table made anew:
    // the first that fails (its message in *failure), or -1.
    long long resend(long long begin, long long end, std::string* failure) {
        const std::string options = without_option(t_.dataset, "INSERTBUFF") + " INSERTBUFF=1";
        stmt_ctx* out = nullptr;
        if (open(options, true, &out) != 0) return -1;
        long long failed = -1;
        for (long long row = begin; row < end && !g_signal; ++row) {
            feed_.put_kept(static_cast<size_t>(row % array_rows_), out->table, out->host_row);
            const int32_t rc = s_.ops()->output_row(s_.vector(), out);
            if (rc < 0) {
                *failure = standin::status_message(rc);
                failed = row;
                break;
            }
        }
        (void)close(out);
        return failed;
    }

    // --keep-partial after a failed array: the table made anew with the
    // rows before `rows`, which went in before.
    int rewrite(int exit_code, long long rows) {
        stmt_ctx* out = nullptr;
        if (!feed_.restart() || open(options_, true, &out) != 0) return clean_up(exit_code, false);
        long long sent = 0;
        bool ok = true;
        while (sent < rows && !g_signal) {
            const int got = feed_.next(out->table, out->host_row);
            if (got <= 0 || s_.ops()->output_row(s_.vector(), out) < 0) {
                ok = false;
                break;
            }
            ++sent;
        }
        ok = close(out) >= 0 && ok && !g_signal;
        return clean_up(exit_code, ok, sent);
    }

    // The table goes again, or with --keep-partial stays: with `rows` rows
    // when `known`, else as the data source left it.
    int clean_up(int exit_code, bool known, long long rows = 0) {
        const char* table = t_.table.c_str();
        if (t_.keep_partial) {
            if (known)
                std::fprintf(stderr, "zor: %s: the table %s stays with the %lld row%s before the failure (--keep-partial)\n",
                             t_.command, table, rows, rows == 1 ? "" : "s");
            else
                std::fprintf(stderr, "zor: %s: the table %s stays as the data source left it (--keep-partial)\n",
                             t_.command, table);
            return exit_code;
        }
        // A replace of a later step may have dropped it already.
        const int32_t rc = exists() ? s_.ops()->drop_table(s_.vector(), t_.library, table,
                                                           static_cast<int32_t>(t_.table.size()))
                                    : 0;
        if (rc != 0 && rc != k_not_found)
            std::fprintf(stderr, "zor: %s: the table %s that this %s created could not be dropped again: %s\n",
                         t_.command, table, t_.command, standin::status_message(rc).c_str());
        else
            std::fprintf(stderr,
                         "zor: %s: the table %s that this %s created was dropped again, with any rows written; "
                         "--keep-partial keeps it\n",
                         t_.command, table, t_.command);
        return exit_code;
    }

    const load_target& t_;
    row_feed& feed_;
    zor_session& s_;
    int32_t array_rows_ = 1;
    std::string options_;
};

}  // namespace

bool option_value(const std::string& text, const char* name, std::string* value) {
    bool found = false;
    for (const option_span& o : scan_options(text))
        if (named(o, name)) {
            *value = o.value;
            found = true;  // the last one given counts
        }
    return found;
}

std::string without_option(const std::string& text, const char* name) {
    std::string out;
    size_t at = 0;
    for (const option_span& o : scan_options(text)) {
        if (!named(o, name)) continue;
        out.append(text, at, o.begin - at);
        at = o.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

int32_t default_insert_rows(const std::vector<host_column_spec>& columns) {
    // Each value takes its slot and its 8-byte length word in the array.
    int64_t width = 0;
    for (const host_column_spec& c : columns) {
        int64_t slot = 8;
        if (c.host_kind == HOST_KIND_VARYING) slot = std::max<int64_t>(c.varying_max, 1);
        else if (c.host_kind == HOST_KIND_CHAR) slot = std::max<int64_t>(c.width, 1);
        width += (slot + 7) / 8 * 8 + 8;
    }
    const int64_t rows = width > 0 ? k_array_bytes / width : k_insert_rows_max;
    return static_cast<int32_t>(std::clamp<int64_t>(rows, k_insert_rows_min, k_insert_rows_max));
}

int load_table(const load_target& target, row_feed& feed, long long* written) {
    *written = 0;
    loader l(target, feed);
    return l.run(written);
}
