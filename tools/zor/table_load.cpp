#include "tools/zor/table_load.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/load_end_watch.h"
#include "tools/zor/load_signals.h"
#include "tools/zor/load_start.h"
#include "tools/zor/lost_connection.h"
#include "tools/zor/option_words.h"
#include "tools/zor/progress.h"
#include "tools/zor/replace_leftovers.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

constexpr int32_t k_array_bytes = 1 << 20;
constexpr int32_t k_not_found = -12345;
// The driver's warning that the row array was refused: one row per execute.
constexpr int32_t k_no_insert_array = static_cast<int32_t>(0x1012783Cu);

// The rows per array of the user's INSERTBUFF (data-set options first), 0 when none is given.
int32_t given_insert_rows(const load_target& t, bool* given) {
    std::string value;
    *given = option_value(t.dataset, "INSERTBUFF", &value) || option_value(t.libname, "INSERTBUFF", &value);
    if (!*given) return 0;
    const long n = std::strtol(value.c_str(), nullptr, 10);
    return n < 1 ? 1 : static_cast<int32_t>(std::min<long>(n, INT32_MAX));
}

// The driver's INSERT_ROWS_MAX (data-set options first) bounds the rows of
// its arrays: the failed array, and so the failing row, is found by them.
int32_t bounded_insert_rows(const load_target& t, int32_t rows) {
    std::string value;
    if (!option_value(t.dataset, "INSERT_ROWS_MAX", &value) && !option_value(t.libname, "INSERT_ROWS_MAX", &value))
        return rows;
    const long n = std::strtol(value.c_str(), nullptr, 10);
    return n > 0 && n < rows ? static_cast<int32_t>(n) : rows;
}

// A loader road takes no insert array.
bool loads_in_bulk(const load_target& t) {
    std::string v;
    return t.bulk_copy_handle || option_value(t.dataset, "BULKLOAD", &v) || option_value(t.libname, "BULKLOAD", &v) ||
           option_value(t.dataset, "BCP", &v) || option_value(t.libname, "BCP", &v);
}

enum class presence { there, absent, unknown };

class loader {
public:
    loader(const load_target& t, row_feed& feed) : t_(t), feed_(feed), s_(*t.session) {}

    int run(long long* written) {
        load_signal_guard guard;
        bool given = false;
        array_rows_ = given_insert_rows(t_, &given);
        std::string options = t_.dataset;
        if (loads_in_bulk(t_)) {
            array_rows_ = 1;
        } else if (!given) {
            array_rows_ = default_insert_rows(t_.columns);
            options += " INSERTBUFF=" + std::to_string(array_rows_);
        }
        array_rows_ = bounded_insert_rows(t_, array_rows_);
        options_ = options;

        int32_t probe_rc = 0;
        const presence before = probe(t_.table, &probe_rc);
        if (before == presence::unknown) return zor_report(what("checking for the table " + t_.table).c_str(), probe_rc);
        replacing_ = before == presence::there && t_.replace;
        if (const int s = load_signal(); s != 0) {
            std::fputs(load_untouched_text(t_.command, t_.table, s).c_str(), stderr);
            return 128 + s;
        }
        stmt_ctx* out = nullptr;
        uint32_t made = 0;
        int32_t rc = open(options_, t_.table, t_.replace, &out, &made);
        if (rc == HOST_EREFUSED && !t_.replace) {
            std::fprintf(stderr, "zor: %s: the table %s exists already; add --replace to replace it\n", t_.command,
                         t_.table.c_str());
            return EXIT_FAILED;
        }
        if (rc != 0) {
            // Only a table this open's own CREATE made goes again (the host
            // drops the new table of a replace itself). A CREATE that failed
            // because another session made the table meanwhile touches nothing.
            if (made & OPEN_MADE_TABLE) {
                zor_report(open_what().c_str(), rc);
                return clean_up(EXIT_FAILED, 0);
            }
            if (before == presence::absent && probe(t_.table, &probe_rc) == presence::there) {
                std::fprintf(stderr,
                             "zor: %s: the table %s exists already: another session created it meanwhile; this %s "
                             "left it alone%s\n",
                             t_.command, t_.table.c_str(), t_.command, t_.replace ? "" : "; add --replace to replace it");
                return EXIT_FAILED;
            }
            zor_report(open_what().c_str(), rc);
            return EXIT_FAILED;
        }
        if (replacing_) {
            work_ = std::string(out->table_name, static_cast<size_t>(out->table_name_length));
            note_leftovers();
        }

        long long sent = 0;
        int exit_code = EXIT_OK;
        bool write_failed = false;
        bool load_not_started = false;  // the first row's failure was the loader's start
        long long failed_row = -1;  // the row whose output_row call failed
        std::string failure;
        zor_progress progress(std::strcmp(t_.command, "copy") == 0 ? "copied" : "written");
        for (;;) {
            if (load_signal()) break;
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
        // A signal from here on comes after the last row: the close decides.
        const int stopped_by = load_signal();
        const bool given_up = exit_code != EXIT_OK || stopped_by != 0;
        if (given_up) out->status |= CTXSTAT_DISCARD_OUTPUT;
        // The roll-back and the clean-up run as asked: no signal cancels them.
        if (given_up) (void)load_signal_cancel_off();
        uint32_t outcome = 0;
        int64_t not_stored = 0;
        int cancelled_by = 0;
        {
            load_end_watch watch(!given_up);
            rc = s_.ops()->output_end_counted(s_.vector(), out, &outcome, &not_stored);
            watch.finish();
            cancelled_by = watch.cancelled_by();
        }
        if (!given_up && rc >= 0) load_signal_state(load_state::committed);
        else if (!(outcome & OUTPUT_COMMITTED)) load_signal_state(load_state::uncommitted);
        note_end(outcome);
        if (!given_up && rc >= 0) {
            if (rc > 0)
                std::fprintf(stderr, "zor: %s (end of output): %s\n", t_.command, standin::status_message(rc).c_str());
            // Rows the data source rejected within the load's allowance
            // (BL_MAXERRORS) are not the table's: the count is what it holds.
            if (not_stored > 0 && not_stored <= sent) {
                std::fprintf(stderr, "zor: %s: the data source rejected %lld of the %lld row%s sent (within "
                                     "BL_MAXERRORS); the table holds the others\n",
                             t_.command, static_cast<long long>(not_stored), sent, sent == 1 ? "" : "s");
                sent -= not_stored;
            }
            *written = sent;
            if (outcome & OUTPUT_OLD_GONE)
                std::fprintf(stderr,
                             "zor: %s: note: the table %s was no longer there when the rows were in (another "
                             "session dropped or renamed it meanwhile); the new table takes its name\n",
                             t_.command, t_.table.c_str());
            std::printf("%lld row%s %s\n", sent, sent == 1 ? "" : "s", t_.done_text.c_str());
            if (load_signal())
                std::fprintf(stderr, "zor: %s: %s came after the last row; the %s was completed: the table %s "
                                     "holds its %lld row%s\n",
                             t_.command, signal_name(load_signal()), t_.command, t_.table.c_str(), sent,
                             sent == 1 ? "" : "s");
            return EXIT_OK;
        }
        // The end failed because the signal cancelled it: the load was interrupted.
        if (!given_up && cancelled_by) {
            std::fprintf(stderr, "zor: %s: %s: the statement that loads the rows was cancelled\n", t_.command,
                         signal_name(cancelled_by));
            interrupted_ = std::string("interrupted by ") + signal_name(cancelled_by) + ": ";
            (void)standin::load_refused_row_take();
            return clean_up(128 + cancelled_by, outcome);
        }
        long long window_begin = -1, window_end = -1;  // the rows of the failed array
        if (!given_up) {
            failure = standin::status_message(rc);
            exit_code = EXIT_FAILED;
            // Every row went in, but the new table could not take the old one's place.
            if (replacing_ && (outcome & OUTPUT_COMMITTED)) return replace_failed(outcome, failure);
            write_failed = true;
            // A bulk load fails at its end; its loader may know the row.
            if (const long long refused = standin::load_refused_row_take(); refused >= 0 && refused < sent)
                failed_row = refused;
            if (array_rows_ > 1 && sent % array_rows_ != 0) {
                window_begin = sent - sent % array_rows_;
                window_end = sent;
            }
        } else if (write_failed && array_rows_ > 1 && failed_row % array_rows_ == array_rows_ - 1) {
            window_begin = failed_row - array_rows_ + 1;
            window_end = failed_row + 1;
        }
        if (stopped_by) {
            interrupted_ = std::string("interrupted by ") + signal_name(stopped_by) + ": ";
            return clean_up(128 + stopped_by, outcome);
        }
        if (!write_failed) return clean_up(exit_code, outcome);  // the feed failed and reported it
        // A lost connection is said first, with what became of the table;
        // the driver's text, perhaps a later step's, follows.
        if (lost_connection_in(failure)) {
            interrupted_ = std::string("the connection to the data source was lost during the ") + t_.command + ": ";
            const int code = clean_up(exit_code, outcome);
            std::fprintf(stderr, "zor: %s: %s\n", t_.command, failure.c_str());
            return code;
        }

        // Which row of the array: each sent again alone into a table made anew.
        if (window_begin >= 0) failed_row = resend(window_begin, window_end, &failure);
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
        if (!t_.keep_partial) return clean_up(exit_code, outcome);
        // A failure of the end of output names no row: the table keeps what it holds.
        if (failed_row < 0 && window_begin < 0) return keep_what_is_there(exit_code, replacing_ ? work_ : t_.table);
        return keep_rows(exit_code, failed_row >= 0 ? failed_row : window_begin, outcome);
    }

private:
    std::string what(const std::string& step) const { return std::string(t_.command) + ": " + step; }
    std::string open_what() const {
        return std::string(t_.command) + (std::string(t_.command) == "copy" ? ": creating the table" : "");
    }

    int32_t open(const std::string& options, const std::string& table, bool replace, stmt_ctx** out,
                 uint32_t* made = nullptr) {
        output_table_spec spec{};
        spec.table = table.data();
        spec.table_length = static_cast<int32_t>(table.size());
        spec.dataset_options = options.data();
        spec.dataset_length = static_cast<int32_t>(options.size());
        spec.columns = t_.columns.data();
        spec.column_count = static_cast<int32_t>(t_.columns.size());
        spec.replace = replace ? 1 : 0;
        uint32_t ignored = 0;
        return s_.ops()->output_open_made(s_.vector(), t_.library, &spec, t_.bulk_copy_handle, out,
                                          made ? made : &ignored);
    }
    int32_t end(stmt_ctx* out, uint32_t* outcome) { return s_.ops()->output_end(s_.vector(), out, outcome); }

    // Whether the table is there, asked with the user's data-set options.
    presence probe(const std::string& table, int32_t* rc) {
        *rc = s_.ops()->table_exists_with(s_.vector(), t_.library, table.data(), static_cast<int32_t>(table.size()),
                                          t_.dataset.data(), static_cast<int32_t>(t_.dataset.size()));
        return *rc == 0 ? presence::there : *rc == k_not_found ? presence::absent : presence::unknown;
    }
    int32_t drop(const std::string& table) {
        return s_.ops()->drop_table_with(s_.vector(), t_.library, table.data(), static_cast<int32_t>(table.size()),
                                         t_.dataset.data(), static_cast<int32_t>(t_.dataset.size()));
    }
    // A table a failed step of this load left goes before the rows go again.
    bool clear(const std::string& table) {
        int32_t rc = 0;
        const presence p = probe(table, &rc);
        if (p == presence::absent) return true;
        return p == presence::there && drop(table) == 0;
    }

    // The kept rows [begin, end) one per execute into a table made anew
    // (and given up again): the first that fails (its message in *failure), or -1.
    long long resend(long long begin, long long end, std::string* failure) {
        const std::string options = without_option(t_.dataset, "INSERTBUFF") + " INSERTBUFF=1";
        stmt_ctx* out = nullptr;
        if (!replacing_ && !own_gone_ && !clear(t_.table)) return -1;
        if (open(options, t_.table, replacing_, &out) != 0) return -1;
        const std::string opened(out->table_name, static_cast<size_t>(std::max(out->table_name_length, 0)));
        long long failed = -1;
        for (long long row = begin; row < end && !load_signal(); ++row) {
            feed_.put_kept(static_cast<size_t>(row % array_rows_), out->table, out->host_row);
            const int32_t rc = s_.ops()->output_row(s_.vector(), out);
            if (rc < 0) {
                *failure = standin::status_message(rc);
                failed = row;
                break;
            }
        }
        out->status |= CTXSTAT_DISCARD_OUTPUT;
        uint32_t outcome = 0;
        (void)this->end(out, &outcome);
        note_end(outcome);
        // A replace's second work table that could not go again is named with the first.
        if (replacing_ && !own_gone_ && !(outcome & OUTPUT_WORK_DROPPED)) left_.push_back(opened);
        return failed;
    }
    // Whether the table of the open that just ended is gone with its rollback.
    void note_end(uint32_t outcome) {
        own_gone_ = (outcome & OUTPUT_WITH_ROWS) && !(outcome & OUTPUT_COMMITTED);
    }

    // --keep-partial: the rows before `rows` written again into a table made
    // anew and committed: the table itself, or for a replace a table of the
    // new name beside the old one, which stays as it was.
    int keep_rows(int exit_code, long long rows, uint32_t outcome) {
        const std::string table = replacing_ ? work_ : t_.table;
        stmt_ctx* out = nullptr;
        if (!(own_gone_ && !replacing_) && !clear(table)) return clean_up(exit_code, outcome);
        if (!feed_.restart()) return clean_up(exit_code, outcome);
        int32_t rc = open(options_, table, false, &out);
        if (rc != 0) {
            zor_report(what("keeping the rows before the failure").c_str(), rc);
            return clean_up(exit_code, outcome);
        }
        long long sent = 0;
        std::string failure;
        while (sent < rows && !load_signal()) {
            const int got = feed_.next(out->table, out->host_row);
            if (got <= 0) break;
            rc = s_.ops()->output_row(s_.vector(), out);
            if (rc < 0) {
                failure = standin::status_message(rc);
                break;
            }
            ++sent;
        }
        rc = end(out, nullptr);
        if (rc < 0 && failure.empty()) failure = standin::status_message(rc);
        const std::string kept = kept_where(table);
        if (sent == rows && failure.empty() && !load_signal()) {
            std::fprintf(stderr, "zor: %s: %s the %lld row%s before the failure (--keep-partial)\n", t_.command,
                         kept.c_str(), rows, rows == 1 ? "" : "s");
            return exit_code;
        }
        // The rows went in only in part: what the table holds is counted.
        if (!failure.empty())
            std::fprintf(stderr, "zor: %s: writing the rows before the failure again stopped: %s\n", t_.command,
                         failure.c_str());
        return keep_what_is_there(exit_code, table);
    }
    int keep_what_is_there(int exit_code, const std::string& table) {
        const std::string kept = kept_where(table);
        long long held = 0;
        int32_t rc = 0;
        const presence p = probe(table, &rc);
        if (p == presence::absent) {
            std::fprintf(stderr, "zor: %s: nothing is kept: the table %s is not there (--keep-partial)\n", t_.command,
                         table.c_str());
        } else if (p == presence::there && count_rows(table, &held, &rc)) {
            std::fprintf(stderr, "zor: %s: %s %lld row%s (--keep-partial)\n", t_.command, kept.c_str(), held,
                         held == 1 ? "" : "s");
        } else {
            std::fprintf(stderr, "zor: %s: the table %s stays, but its rows cannot be counted: %s (--keep-partial)\n",
                         t_.command, table.c_str(), standin::status_message(rc).c_str());
        }
        return exit_code;
    }
    std::string kept_where(const std::string& table) const {
        if (!replacing_) return "the table " + table + " stays with";
        return "the table " + t_.table + " stays as it was; the table " + table + " holds";
    }

    // The rows of a table, read through the read road.
    bool count_rows(const std::string& table, long long* rows, int32_t* rc) {
        read_request request{};
        request.table = table.data();
        request.table_length = static_cast<int32_t>(table.size());
        request.dataset_options = t_.dataset.data();
        request.dataset_length = static_cast<int32_t>(t_.dataset.size());
        table_cursor* cursor = nullptr;
        *rc = s_.ops()->open_table(s_.vector(), t_.library, &request, &cursor);
        if (*rc != 0) return false;
        *rows = 0;
        while ((*rc = s_.ops()->next_row(s_.vector(), cursor)) != X_WEOF && *rc >= 0) ++*rows;
        const int32_t closed = s_.ops()->close_table(s_.vector(), cursor);
        if (*rc != X_WEOF) return false;
        *rc = closed;
        return closed >= 0;
    }

    // Tables of earlier replaces of this table that never ended: named, so
    // the user can judge their rows; this load leaves them alone.
    void note_leftovers() {
        for (const std::string& left : replace_leftovers(s_, t_.library, t_.dataset, t_.table, work_))
            std::fprintf(stderr,
                         "zor: %s: note: the table %s is another replace's of %s: one running now, or one that did "
                         "not end (killed or cut off), whose rows or replaced table it holds; this %s leaves it "
                         "alone: drop it once no replace of %s runs and its rows are not wanted\n",
                         t_.command, left.c_str(), t_.table.c_str(), t_.command, t_.table.c_str());
    }

    // The rows went in, but the replace did not happen: what is left.
    int replace_failed(uint32_t outcome, const std::string& failure) {
        const char* table = t_.table.c_str();
        if (outcome & OUTPUT_SWAP_UNKNOWN) {
            std::fprintf(stderr,
                         "zor: %s: whether the table %s was replaced is not known: the commit that puts the new table "
                         "in its place failed: %s; if the table %s is still there, it holds this %s's rows and %s is "
                         "as it was\n",
                         t_.command, table, failure.c_str(), work_.c_str(), t_.command, table);
            return EXIT_FAILED;
        }
        if (outcome & OUTPUT_OLD_DROPPED) {
            std::fprintf(stderr,
                         "zor: %s: the table %s was dropped, but the new table %s could not be renamed to %s: %s; its "
                         "rows are in %s\n",
                         t_.command, table, work_.c_str(), table, failure.c_str(), work_.c_str());
            return EXIT_FAILED;
        }
        std::fprintf(stderr, "zor: %s: the table %s could not be replaced: %s\n", t_.command, table, failure.c_str());
        return clean_up(EXIT_FAILED, outcome);
    }

    // After a failure: the table this load created goes again (or, with
    // --keep-partial, stays); a replaced table stays as it was. Says what
    // is left, and claims no drop that did not happen.
    int clean_up(int exit_code, uint32_t outcome) {
        const bool uncommitted = (outcome & OUTPUT_WITH_ROWS) && !(outcome & OUTPUT_COMMITTED);
        // After a signal the first line says both: what stopped the load and what became of the table.
        const bool interrupted = !interrupted_.empty();
        const char* keep_hint = interrupted ? "" : "; --keep-partial keeps the rows before a failure";
        if (replacing_) {
            std::fprintf(stderr, "%sthe table %s stays as it was\n", lead().c_str(), t_.table.c_str());
            for (const std::string& left : left_)
                std::fprintf(stderr, "zor: %s: the table %s that this %s created could not be dropped; drop it\n",
                             t_.command, left.c_str(), t_.command);
            if (outcome & OUTPUT_WORK_DROPPED) return exit_code;
            if (uncommitted) {
                if (!interrupted)
                    std::fprintf(stderr, "zor: %s: nothing of this %s was committed, so the data source keeps no table %s\n",
                                 t_.command, t_.command, work_.c_str());
                return exit_code;
            }
            int32_t rc = 0;
            if (probe(work_, &rc) == presence::absent) return exit_code;
            if (rc == 0) rc = drop(work_);
            if (rc == 0) return exit_code;
            std::fprintf(stderr,
                         "zor: %s: the table %s that this %s created could not be dropped: %s; drop it\n",
                         t_.command, work_.c_str(), t_.command, standin::status_message(rc).c_str());
            return exit_code;
        }
        const char* table = t_.table.c_str();
        int32_t rc = 0;
        // A CREATE rolled back with the rows leaves nothing: a table of the
        // name now is another session's.
        const presence p = probe(t_.table, &rc);
        if (p == presence::absent || (uncommitted && p == presence::there)) {
            std::fprintf(stderr, "%sthe table %s that this %s created is gone again, with any rows written%s\n",
                         lead().c_str(), table, t_.command, keep_hint);
            return exit_code;
        }
        if (p == presence::unknown && uncommitted) {
            std::fprintf(stderr, "%snothing of this %s was committed, so the data source keeps no table %s (%s)\n",
                         lead().c_str(), t_.command, table, standin::status_message(rc).c_str());
            return exit_code;
        }
        if (p == presence::there) rc = drop(t_.table);
        if (rc == 0) {
            std::fprintf(stderr, "%sthe table %s that this %s created was dropped again, with any rows written%s\n",
                         lead().c_str(), table, t_.command, keep_hint);
            return exit_code;
        }
        std::fprintf(stderr, "%sthe table %s that this %s created could not be dropped: %s; drop it or rerun with --replace\n",
                     lead().c_str(), table, t_.command, standin::status_message(rc).c_str());
        return exit_code;
    }
    // "zor: write: ", after a signal with what stopped the load (once).
    std::string lead() {
        std::string text = "zor: " + std::string(t_.command) + ": " + interrupted_;
        interrupted_.clear();
        return text;
    }

    const load_target& t_;
    row_feed& feed_;
    zor_session& s_;
    int32_t array_rows_ = 1;
    std::string options_;
    bool replacing_ = false;  // the table was there: the rows go into work_
    std::string work_;
    std::string interrupted_;  // "interrupted by SIGINT: " until a line has said it
    bool own_gone_ = false;    // the last open's table went with its rollback: nothing of this load is left
    std::vector<std::string> left_;  // further work tables of a replace that could not be dropped
};

}  // namespace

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
