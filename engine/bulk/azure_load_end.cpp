// The end of an Azure Synapse load.
#include "engine/bulk/azure_load_end.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_report_status.h"
#include "engine/bulk/azure_status.h"
#include "records/option_names.h"
#include "host/host_services.h"

namespace {

// Upper bound on the read chunk for uploads; a file smaller than this is read in a single chunk
// sized to the file.
constexpr int64_t CHUNK_MAX = 4 * 1024 * 1024;
// Buffer size used both for copying rejected-row files from storage and for reading them back
// locally.
constexpr int64_t ERRFILE_BUFFER = 1024 * 1024;
// The folder under the error directory that holds rejected rows; `sizeof REJECTED - 1` is its
// length without the terminator.
constexpr char REJECTED[] = "/_rejectedrows";
// Eight space-padded UTF-16 characters copied into every open record's engine field before an ioe
// open.
constexpr uint16_t DISK[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};

// The pointer is only valid while `s` lives, so callers pass temporaries inside the same full
// expression as the ioe call.
const uint16_t* p16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// Keeps the earliest failure: with first=0, rc=5 gives 5, and a later rc=7 leaves it at 5.
void keep_first(status_t* first, status_t rc) {
    if (rc && !*first) *first = rc;
}

// Releases a storage listing when the scope ends, so every early return in `copy_rejected_rows`
// frees it; a null listing is skipped.
struct list_guard {
    adls_client* c;
    adls_list* l;
    ~list_guard() {
        if (l) c->ops->list_release(c, l);
    }
};

// 0, or the storage or file status of the failure.
status_t upload_one(azure_load_end& e, int i) {
    azure_data_files& d = *e.files;
    qxioe* ioe = d.ioe;
    const std::u16string local = azsyn_utf16(d.local_path(i));
    // The remote name is built from the index, the file count and the zip flag, and an over-long
    // name is refused before any file is opened.
    const std::string remote = azsyn_remote_path(e.opts, azsyn_data_file_name(d.base, i, d.count(), d.zip));
    if (remote.size() > ADLS_PATH_BYTES) return QX_BAD_ARGUMENT;
    int32_t st = 0;
    const int64_t size = ioe->ops->file_size(&ioe->base, p16(local), &st);
    // A negative size means failure; the ioe status is preferred, with `QX_IO_FAILED` when it left
    // none.
    if (size < 0) return st ? st : QX_IO_FAILED;
    // A 1000-byte file gives a 1000-byte chunk, a 10 MiB file gives 4 MiB, and an empty file gives
    // `CHUNK_MAX`, since size 0 is not taken as a chunk.
    const int64_t chunk = size > 0 && size < CHUNK_MAX ? size : CHUNK_MAX;
    ioe_open_record rec{{}, static_cast<int32_t>(chunk), IOE_READ};
    std::memcpy(rec.engine, DISK, sizeof DISK);
    ioe_file* in = ioe->ops->open(&ioe->base, p16(local), &rec, "data file", &st);
    if (!in) return st ? st : QX_IO_FAILED;
    adls_write_params params{size, e.timeout, 1 << 20, {}};
    adls_writer* out = e.client->ops->create_file(e.client, remote.c_str(), &params, &st);
    // When the remote writer cannot be created, the already opened local file is closed before
    // returning.
    if (!out) {
        ioe->ops->close(in);
        return st ? st : QX_IO_FAILED;
    }
    std::vector<char> buf(static_cast<size_t>(chunk));
    status_t rc = 0;
    // `n` goes in as the chunk size and comes back as the bytes read. Bytes returned together with
    // an end-of-data or end-of-file status are still written, and any nonzero status, including a
    // write failure, ends the loop.
    for (;;) {
        int64_t n = chunk;
        rc = ioe->ops->read(in, buf.data(), &n);
        if (n > 0 && (rc == 0 || rc == QX_END_OF_DATA || rc == QX_END_OF_FILE)) {
            if (const status_t w = out->ops->write(out, buf.data(), n)) {
                rc = w;
                break;
            }
        }
        if (rc) break;
    }
    // Reaching the end of the local file is success.
    if (rc == QX_END_OF_DATA || rc == QX_END_OF_FILE) rc = 0;
    ioe->ops->close(in);
    const status_t closed = out->ops->close(out);
    // The writer is closed on every path, but a read or write failure takes precedence over the
    // close status.
    return rc ? rc : closed;
}

// Copies one remote rejected-rows file to a local file, replacing it. Every outcome other than
// reading to `QX_END_OF_DATA` is reported as `AZ_ERRFILE_FAILED`, so the storage status itself is
// not returned.
status_t copy_one_rejected(azure_load_end& e, const std::string& remote, const std::string& local) {
    qxioe* ioe = e.files->ioe;
    const std::u16string path = azsyn_utf16(local);
    ioe_open_record rec{{}, static_cast<int32_t>(ERRFILE_BUFFER), IOE_WRITE_REPLACE};
    std::memcpy(rec.engine, DISK, sizeof DISK);
    int32_t st = 0;
    ioe_file* out = ioe->ops->open(&ioe->base, p16(path), &rec, "error file", &st);
    if (!out) return AZ_ERRFILE_FAILED;
    adls_reader* in = e.client->ops->open_file(e.client, remote.c_str(), e.timeout, &st);
    if (!in) {
        ioe->ops->close(out);
        return AZ_ERRFILE_FAILED;
    }
    std::vector<char> buf(static_cast<size_t>(ERRFILE_BUFFER));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(e.timeout);
    // Counts consecutive zero-byte reads; any read that returns data resets it.
    int empty_reads = 0;
    status_t rc = 0;
    for (;;) {
        int64_t n = 0;
        rc = in->ops->read(in, buf.data(), ERRFILE_BUFFER, &n);
        // A nonzero local write result turns the copy into a failure even when the read succeeded.
        if (n > 0 && (rc == 0 || rc == QX_END_OF_DATA) && ioe->ops->write(out, buf.data(), n)) {
            rc = AZ_ERRFILE_FAILED;
            break;
        }
        if (rc) break;
        // A store that keeps answering nothing must not hold the load forever.
        if (n > 0) {
            empty_reads = 0;
        } else if (++empty_reads >= AZ_EMPTY_READ_TRIES || std::chrono::steady_clock::now() > deadline) {
            rc = AZ_ERRFILE_FAILED;
            break;
        }
    }
    in->ops->close(in);
    ioe->ops->close(out);
    return rc == QX_END_OF_DATA ? 0 : AZ_ERRFILE_FAILED;
}

status_t copy_rejected_rows(azure_load_end& e, std::vector<std::string>* copied) {
    const std::string dir = azsyn_remote_path(e.opts, e.err_name) + REJECTED;
    auto log = azsyn_opt_text(e.opts, LIB_BL_LOG, DS_BL_LOG);
    // Local names start from the `BL_LOG` text when it is set and nonempty, otherwise from the
    // local data directory joined to the error name.
    const std::string base = log && !log->empty() ? *log : e.files->local_dir + e.err_name;
    int32_t st = 0;
    list_guard top{e.client, e.client->ops->list(e.client, dir.c_str(), e.timeout, &st)};
    // No folder of rejected rows: the server rejected none.
    if (!top.l) {
        if (st == QX_NOT_FOUND) return 0;
        azsyn_trace(e.hv, "%s: copy_errorfiles_from_adls: failed to get list of files");
        return azsyn_report_status(e.hv, e.tk, st, AZ_TOOLKIT_FAILED, AZ_TOOLKIT_NOTEXT);
    }
    for (int i = 0; i < top.l->count; ++i) {
        // Each top-level entry is listed again, and its listing is released at the end of each
        // iteration.
        list_guard inner{e.client, e.client->ops->list(e.client, top.l->paths[i], e.timeout, &st)};
        if (!inner.l) {
            azsyn_trace(e.hv, "%s: copy_errorfiles_from_adls: failed to get list of files");
            return azsyn_report_status(e.hv, e.tk, st, AZ_TOOLKIT_FAILED, AZ_TOOLKIT_NOTEXT);
        }
        for (int k = 0; k < inner.l->count; ++k) {
            const std::string path = inner.l->paths[k];
            // Only paths that contain the rejected-rows folder followed by a slash, searched from
            // the second character on, are copied.
            if (path.find(std::string(REJECTED) + "/", 1) == std::string::npos) continue;
            const std::string local = azsyn_rejected_file_name(base, path);
            if (const status_t rc = copy_one_rejected(e, path, local)) {
                azsyn_trace(e.hv, "%s: copy_errorfiles_from_adls: failed to read error file from storage");
                return rc;
            }
            // Only successfully copied files are recorded; the first failed copy returns at once
            // and leaves the earlier ones in `copied`.
            copied->push_back(local);
        }
    }
    return 0;
}

// A local file's bytes, or nothing when it cannot be read.
std::string local_text(azure_load_end& e, const std::string& path) {
    qxioe* ioe = e.files->ioe;
    ioe_open_record rec{{}, static_cast<int32_t>(ERRFILE_BUFFER), IOE_READ};
    std::memcpy(rec.engine, DISK, sizeof DISK);
    int32_t st = 0;
    ioe_file* in = ioe->ops->open(&ioe->base, p16(azsyn_utf16(path)), &rec, "error file", &st);
    std::string text;
    if (!in) return text;
    std::vector<char> buf(static_cast<size_t>(ERRFILE_BUFFER));
    // Stops at the first nonzero read status, or after `AZ_EMPTY_READ_TRIES` zero-byte reads in
    // total, since `empty` is never reset. Data that arrives with the ending status is still kept.
    for (int empty = 0; empty < AZ_EMPTY_READ_TRIES;) {
        int64_t n = ERRFILE_BUFFER;
        const status_t rc = ioe->ops->read(in, buf.data(), &n);
        if (n > 0) text.append(buf.data(), static_cast<size_t>(n));
        else ++empty;
        if (rc) break;
    }
    ioe->ops->close(in);
    return text;
}

constexpr int NAMED_REJECTIONS = 20;  // rejected rows named one by one; the rest are counted

// The rows the data source rejected within BL_MAXERRORS: counted, and
// named from its reasons when it left them (BL_USE_LOG, BL_LOG), with the
// files they were copied to.
void report_rejected(azure_load_end& e, int64_t loaded, const std::vector<std::string>& copied) {
    const azure_data_files& d = *e.files;
    // `loaded` stays -1 when no COPY count was obtained. With 100 rows written and 97 loaded, 3
    // are reported as rejected; with all rows loaded nothing is reported.
    if (!e.hv || loaded < 0 || loaded >= d.rows) return;
    e.rejected = d.rows - loaded;
    host_call<svc::log_printf>(e.hv,
                               "WARNING: The data source rejected %lld of the %lld rows written (BL_MAXERRORS); the "
                               "table holds %lld.\n",
                               static_cast<long long>(e.rejected), static_cast<long long>(d.rows),
                               static_cast<long long>(loaded));
    int named = 0, unnamed = 0;
    for (const std::string& path : copied) {
        // Only copied files whose names end in `.Error.Txt`, matched case-sensitively, are parsed
        // for reasons.
        if (!path.ends_with(".Error.Txt")) continue;
        const std::string text = local_text(e, path);
        // Splits the text on newlines, and a last line without a newline is handled too. Setting
        // `at = end + 1` past the text ends the loop.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            azure_rejection r;
            if (azsyn_parse_rejection(std::string_view(text).substr(at, end - at), &r)) {
                int64_t row = -1;
                // The file named in the rejection is matched against the data file names to turn
                // its record number into a row of the whole load; `row` stays -1 when no name
                // matches.
                for (int i = 0; i < d.count() && row < 0; ++i)
                    if (azsyn_data_file_name(d.base, i, d.count(), d.zip) == r.file) row = d.load_row(i, r.record);
                // After 20 named rejections the rest are only counted; lines that do not parse are
                // neither named nor counted.
                if (named >= NAMED_REJECTIONS) {
                    ++unnamed;
                } else if (row >= 0) {
                    ++named;
                    host_call<svc::log_printf>(e.hv, "WARNING: Row %lld of the load was rejected: %s\n",
                                               static_cast<long long>(row + 1), r.reason.c_str());
                } else {
                    ++named;
                    // Without a matching data file, the record number is printed as the server
                    // gave it, together with the file name.
                    host_call<svc::log_printf>(e.hv, "WARNING: Row %lld of the data file %s was rejected: %s\n",
                                               static_cast<long long>(r.record), r.file.c_str(), r.reason.c_str());
                }
            }
            at = end + 1;
        }
    }
    if (unnamed > 0)
        host_call<svc::log_printf>(e.hv, "WARNING: %d more rejected rows are named in the files below.\n", unnamed);
    for (const std::string& path : copied)
        host_call<svc::log_printf>(e.hv, "NOTE: The data source's file of rejected rows is copied to %s.\n",
                                   path.c_str());
}

// With BL_DELETE_DATAFILE=NO the data files stay, here and in the storage: named.
void note_kept_files(azure_load_end& e) {
    const azure_data_files& d = *e.files;
    if (!e.hv) return;
    for (int i = 0; i < d.count(); ++i) {
        // A single data file is always named; with several, only the used ones are.
        if (d.count() != 1 && !d.used[static_cast<size_t>(i)]) continue;
        const std::string remote = azsyn_remote_path(e.opts, azsyn_data_file_name(d.base, i, d.count(), d.zip));
        host_call<svc::log_printf>(e.hv, "NOTE: The data file %s is kept (BL_DELETE_DATAFILE=NO)%s%s.\n",
                                   d.local_path(i).c_str(), e.uploaded ? ", and in the storage as " : "",
                                   e.uploaded ? remote.c_str() : "");
    }
}

status_t delete_files(azure_load_end& e) {
    azure_data_files& d = *e.files;
    azsyn_trace(e.hv, "%s: deleting files...");
    status_t first = 0;
    for (int i = 0; i < d.count(); ++i) {
        const status_t local = d.ioe->ops->remove(&d.ioe->base, p16(azsyn_utf16(d.local_path(i))));
        // A local file that is already missing counts as removed.
        if (local && local != QX_NOT_FOUND) {
            azsyn_trace(e.hv, "%s: delete_files: failed to remove file %d, rc = 0x%.8x", i + 1, static_cast<unsigned>(local));
            keep_first(&first, local);
            continue;  // a local copy that stays keeps its remote copy too
        }
        // Remote copies are removed only for used files (or the single file) and only when the
        // load did not fail.
        if ((d.count() == 1 || d.used[static_cast<size_t>(i)]) && !e.failed) {
            const std::string remote = azsyn_remote_path(e.opts, azsyn_data_file_name(d.base, i, d.count(), d.zip));
            const status_t rc = e.client->ops->remove(e.client, remote.c_str(), 0, e.timeout);
            if (rc && rc != QX_NOT_FOUND) {
                azsyn_trace(e.hv, "%s: delete_files: failed to delete file from storage %d, rc = 0x%.8x", i + 1,
                            static_cast<unsigned>(rc));
                // Storage failures pass through `azsyn_report_status`, while local failures keep
                // their raw status; whichever fails first wins.
                if (!first) first = azsyn_report_status(e.hv, e.tk, rc, AZ_TOOLKIT_FAILED, AZ_DELETE_FAILED);
            }
        }
    }
    // The remote error directory is removed only when an error file was in use and the load did
    // not fail.
    if (e.use_errfile && !e.failed) {
        const std::string dir = azsyn_remote_path(e.opts, e.err_name);
        const status_t rc = e.client->ops->remove(e.client, dir.c_str(), 1, e.timeout);
        if (rc && rc != QX_NOT_FOUND) {
            azsyn_trace(e.hv, "%s: delete_files: failed to delete error file from storage, rc = 0x%.8x",
                        static_cast<unsigned>(rc));
            if (!first) first = azsyn_report_status(e.hv, e.tk, rc, AZ_TOOLKIT_FAILED, AZ_DELETE_FAILED);
        }
    }
    return first;
}

}  // namespace

// Parses lines shaped like `Row 12, File 'a/b/f.csv': bad value\r` into record 12, file `f.csv`
// and reason `bad value`; any other shape returns false and leaves `out` untouched.
bool azsyn_parse_rejection(std::string_view line, azure_rejection* out) {
    constexpr std::string_view ROW = "Row ", FILE = ", File '", END = "': ";
    if (!line.starts_with(ROW)) return false;
    size_t at = ROW.size();
    int64_t record = 0;
    const size_t digits = at;
    // Digits stop being taken once `record` reaches `INT64_MAX / 10`, so a longer number leaves a
    // digit where `, File '` is expected and the line is refused instead of overflowing.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && record < INT64_MAX / 10)
        record = record * 10 + (line[at++] - '0');
    if (at == digits || line.substr(at, FILE.size()) != FILE) return false;
    at += FILE.size();
    const size_t close = line.find(END, at);
    if (close == std::string_view::npos) return false;
    const std::string_view url = line.substr(at, close - at);
    out->record = record;
    // With no `/` in the url, `npos + 1` wraps to 0 and the whole url is taken as the file name.
    out->file = std::string(url.substr(url.find_last_of('/') + 1));
    out->reason = std::string(line.substr(close + END.size()));
    while (!out->reason.empty() && (out->reason.back() == '\r' || out->reason.back() == ' ')) out->reason.pop_back();
    return true;
}

std::string azsyn_rejected_file_name(const std::string& base, const std::string& remote_path) {
    const size_t at = remote_path.find(REJECTED);
    // Keeps what follows the rejected-rows folder (the whole path when it is absent); for example
    // `e/_rejectedrows/q1/a.Error.Txt` gives `/q1/a.Error.Txt`, which becomes `_q1_a.Error.Txt`
    // appended to `base`.
    std::string tail = at == std::string::npos ? remote_path : remote_path.substr(at + sizeof REJECTED - 1);
    for (char& c : tail)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // Repeated until no `..` remains, so the tail cannot step out of `base`.
    for (size_t p; (p = tail.find("..")) != std::string::npos;) tail.replace(p, 2, "__");
    return base + tail;
}

// Runs the load's end in order: flush, close, upload, COPY, copying of rejected rows, report, then
// deletion or a note of kept files. Statuses are merged so that the first failure is the one
// returned.
status_t azsyn_load_end(azure_load_end& e) {
    azure_data_files& d = *e.files;
    status_t status = 0;
    // -1 marks that COPY produced no row count, which disables `report_rejected`.
    int64_t loaded = -1;
    // Buffered rows are flushed only when the load has not already failed; a flush failure marks
    // it failed, which skips upload and COPY.
    if (d.len && !e.failed) {
        azsyn_trace_calls(e.hv, "%s: azureSynapseBulkTerm: final flush of write buffer");
        if (const status_t rc = azsyn_flush(&d)) {
            e.failed = true;
            status = rc;
        }
    }
    e.t_writes.log("%s:  Bulkload seconds used for writes:        %10.6f");
    {
        const azsyn_clock clock(e.hv);
        azsyn_trace(e.hv, "%s: closing files...");
        // Data files are closed even after a failure.
        const status_t rc = azsyn_close_data_files(&d);
        if (!rc) azsyn_trace(e.hv, "%s: files successfully closed");
        keep_first(&status, rc);
        clock.log("%s:  Bulkload seconds used for file close:    %10.6f");
    }
    // A failed upload runs no COPY INTO, but the used files' remote copies
    // still go: unlike a failed row, it leaves the deletion whole.
    if (!status && !e.failed) {
        const azsyn_clock clock(e.hv);
        // Uploads stop at the first failure, and a missing local file is named in the report.
        for (int i = 0; i < d.count() && !status; ++i) {
            if (d.count() != 1 && !d.used[static_cast<size_t>(i)]) continue;
            if (const status_t rc = upload_one(e, i)) {
                azsyn_trace(e.hv, "%s: put_files: failed to upload data file %d to storage", i + 1);
                const std::string local = d.local_path(i);
                status = azsyn_report_status(e.hv, e.tk, rc, AZ_TOOLKIT_FAILED, AZ_UPLOAD_FAILED,
                                             rc == QX_NOT_FOUND ? local.c_str() : nullptr);
            }
        }
        // Recorded for `note_kept_files`, which names the remote copies only after a complete
        // upload.
        e.uploaded = !status;
        if (!status) {
            azsyn_trace(e.hv, "%s: put_files: files successfully loaded to storage");
            clock.log("%s:  Bulkload seconds used for upload:        %10.6f");
        }
        if (!status) {
            std::string prefix;
            std::vector<std::string> urls;
            // The URL prefix is computed once, and the list holds only the files marked used.
            status = azsyn_file_url(e.opts, 0, &prefix);
            for (int i = 0; i < d.count() && !status; ++i)
                if (d.used[static_cast<size_t>(i)]) urls.push_back(prefix + azsyn_data_file_name(d.base, i, d.count(), d.zip));
            if (!status) {
                azsyn_insert_file_list(e.copy, urls);
                const azsyn_clock copy_clock(e.hv);
                // Without a `run_copy` callback the load fails with `AZ_COPY_FAILED`; otherwise
                // the callback supplies the loaded row count.
                status = e.run_copy ? e.run_copy(e.copy->sql, e.copy->log, &loaded) : AZ_COPY_FAILED;
                copy_clock.log("%s:  Bulkload seconds used for COPY:          %10.6f");
            }
        }
    }
    std::vector<std::string> copied;
    // Rejected rows are copied even after a failure, but `keep_first` leaves an earlier status in
    // place.
    if (e.use_errfile) {
        const azsyn_clock clock(e.hv);
        keep_first(&status, copy_rejected_rows(e, &copied));
        clock.log("%s:  Bulkload seconds used to read errorfile: %10.6f");
    }
    // Rejections are reported only when every previous step succeeded.
    if (!status) report_rejected(e, loaded, copied);
    // `remove_files` chooses between deleting the data files and naming the ones that stay.
    if (e.remove_files) {
        const azsyn_clock clock(e.hv);
        keep_first(&status, delete_files(e));
        clock.log("%s:  Bulkload seconds used for file delete:   %10.6f");
    } else {
        note_kept_files(e);
    }
    e.t_start.log("%s:  Bulkload total seconds used:             %10.6f");
    return status;
}
