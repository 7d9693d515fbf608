// The local data files of an Azure Synapse load and its write buffer.
#include "engine/bulk/azure_data_files.h"

#include <algorithm>
#include <cstring>

#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_report_status.h"
#include "engine/bulk/azure_status.h"
#include "engine/bulk/azure_trace.h"
#include "host/host_files.h"
#include "host/host_services.h"

// Decodes UTF-8 leniently. The lead byte alone sets the length and continuation bytes are not
// checked. A sequence cut by the end uses what is left, and a stray continuation byte becomes
// U+FFFD. Code points from U+10000 become surrogate pairs: F0 9F 98 80 gives U+1F600, then 0xD83D
// 0xDE00.
std::u16string azsyn_utf16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (len > s.size() - i) len = s.size() - i;
        if (len == 1 && b < 0x80) {
            cp = b;
        } else if (len > 1) {
            // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and
            // 0x07 for four.
            cp = b & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

namespace {
const uint16_t* p16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }
// The I/O engine name as eight blank-padded UTF-16 units, copied into each plain open's record.
constexpr uint16_t DISK[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};

// A path that is not well-formed UTF-8 would name another file once made
// UTF-16: it is refused rather than changed.
bool well_formed_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        // Lead bytes C0, C1 and F5 and above, and lone continuation bytes, get length 0 and fail.
        // So do sequences cut by the end or with a following byte outside 80 to BF.
        const size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || len > s.size() - i) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

template <typename... Args>
void trace(const azure_data_files* d, const char* format, Args... args) {
    // Without hv nothing is traced; azsyn_open_data_files clears hv to keep the closes after a
    // failed open silent.
    if (d->hv) azsyn_trace(d->hv, format, args...);
}

status_t report_gzip(const azure_data_files* d, status_t st) {
    // With hv the gzip status is reported with the toolkit's text. Without it only AZ_GZIP_NOTEXT
    // is answered, and message texts already set are left alone.
    return d->hv ? azsyn_report_status(d->hv, d->tk, st, AZ_GZIP_FAILED, AZ_GZIP_NOTEXT) : AZ_GZIP_NOTEXT;
}

// Opens file i; 0, or the status of the failure with its message texts set.
status_t open_one(azure_data_files* d, int i) {
    const std::string local = d->local_path(i);
    // Checked before conversion because azsyn_utf16 would turn bad bytes into U+FFFD, which gives
    // a different file name.
    if (!well_formed_utf8(local)) {
        trace(d, "%s: open_local_files_for_output: failed to transcode filename %d", i + 1);
        return AZ_TOOLKIT_NOTEXT;
    }
    const std::u16string path = azsyn_utf16(local);
    // A reference into files, so an open file lands in its slot and a failed open leaves null
    // there, which closing skips.
    void*& file = d->files[static_cast<size_t>(i)];
    int32_t st = 0;
    if (d->zip) {
        const std::u16string one = u"one";
        // The gzip writer is given the row buffer's size, which azsyn_open_data_files sets before
        // any file is opened.
        ezip_params params{2, static_cast<uint32_t>(d->buf.size()), 1, 0, 3, {}, 20, {}};
        file = d->zip->ops->open_output(&d->zip->base, p16(path), static_cast<int32_t>(path.size()), p16(one), 3,
                                        &params, &st, d->svc);
        if (file) return 0;
        trace(d, "%s: open_local_files_for_output: failed to open zip file %d", i + 1);
        // A writer failure that brings no status of its own still answers AZ_GZIP_FAILED.
        return st ? report_gzip(d, st) : AZ_GZIP_FAILED;
    }
    // Plain files are opened to replace any old file, with write_unit, the buffer size, as their
    // record length.
    ioe_open_record rec{{}, static_cast<int32_t>(d->write_unit), IOE_WRITE_REPLACE};
    std::memcpy(rec.engine, DISK, sizeof DISK);
    file = d->ioe->ops->open(&d->ioe->base, p16(path), &rec, "data file", &st);
    if (file) return 0;
    trace(d, "%s: open_local_files_for_output: failed to open data file %d", i + 1);
    if (d->hv) {
        const int32_t length = static_cast<int32_t>(local.size());
        // The path and its length become the texts of the AZ_DATAFILE_OPEN message.
        host_call<svc::set_msg_params>(d->hv, 2, &length, 4, local.c_str(), length);
    }
    return AZ_DATAFILE_OPEN;
}
}  // namespace

// Example with unit 1,024,000 and count 2,500,000: two partial answers leave 452,000 bytes to
// write. A third partial answer fails with QX_IO_FAILED, since unit is no longer below count.
status_t azsyn_write_file(qxioe* ioe, ioe_file* f, const void* bytes, int64_t count, int64_t unit) {
    const char* at = static_cast<const char*>(bytes);
    status_t rc = ioe->ops->write(f, at, count);
    while (rc == FILE_PARTIAL_WRITE) {
        // A unit that does not leave a rest cannot have been partial.
        if (unit <= 0 || unit >= count) return QX_IO_FAILED;
        at += unit;
        count -= unit;
        rc = ioe->ops->write(f, at, count);
    }
    return rc;
}

std::string azure_data_files::local_path(int i) const {
    // The name depends on the file count and on gzip, so local_path is right only once files has
    // its final size.
    return local_dir + azsyn_data_file_name(base, i, count(), zip != nullptr);
}

// Walks the flushes of file i in order, counting records. Example: for flushed[i] = {0,3},{6,3},
// record 4 lies past the first 3, so it is row 6 + (4 - 3 - 1) = 6.
int64_t azure_data_files::load_row(int i, int64_t record) const {
    if (i < 0 || static_cast<size_t>(i) >= flushed.size() || record < 1) return -1;
    int64_t before = 0;
    for (const azure_flushed_rows& f : flushed[static_cast<size_t>(i)]) {
        if (record <= before + f.count) return f.first + (record - before - 1);
        before += f.count;
    }
    return -1;
}

status_t azsyn_open_data_files(azure_data_files* d, int count, size_t row_max) {
    if (count < 1 || count > AZ_MAX_DATAFILES) return AZ_DATAFILES_RANGE;
    // Rounded up to a multiple of 8, so 405 becomes 408. The buffer takes at least AZ_MIN_BUFFER
    // bytes and is never smaller than one row.
    d->row_max = (row_max + 7) / 8 * 8;
    d->buf.assign(std::max(d->row_max, AZ_MIN_BUFFER), 0);
    d->len = 0;
    d->cur = 0;
    d->files.assign(static_cast<size_t>(count), nullptr);
    d->used.assign(static_cast<size_t>(count), 0);
    d->flushed.assign(static_cast<size_t>(count), {});
    d->rows = d->buffered_first = 0;
    // A plain write takes at most one buffer, so write_unit also serves as the unit for partial
    // writes in azsyn_flush.
    d->write_unit = d->buf.size();
    for (int i = 0; i < count; ++i) {
        if (const status_t rc = open_one(d, i)) {
            // The texts of the failure stay: closing reports nothing.
            const host_vector* hv = d->hv;
            d->hv = nullptr;
            azsyn_close_data_files(d);
            d->hv = hv;
            // Only files 0 to i-1 were opened, since file i left nothing. Removal goes through the
            // plain I/O engine for gzip files too.
            for (int k = 0; k < i; ++k) d->ioe->ops->remove(&d->ioe->base, p16(azsyn_utf16(d->local_path(k))));
            // With files empty, count() is 0, which azureSynapseBulkWriteRow reads as an open
            // without files.
            d->files.clear();
            return rc;
        }
    }
    return 0;
}

status_t azsyn_flush(azure_data_files* d) {
    // An empty buffer writes nothing and does not move on to the next file.
    if (d->len == 0) return 0;
    if (d->trace_flush) host_call<svc::trace_printf>(d->trace_flush, "%s: azureSynapseBulkWriteRow: flushing write buffer", "SQLSRV");
    void* f = d->files[static_cast<size_t>(d->cur)];
    // Gzip writers take the whole buffer at once; plain files go through azsyn_write_file and its
    // partial-write loop.
    const status_t rc = d->zip ? d->zip->ops->write(static_cast<ezip_writer*>(f), d->buf.data(),
                                                    static_cast<int64_t>(d->len), d->svc)
                               : azsyn_write_file(d->ioe, static_cast<ioe_file*>(f), d->buf.data(),
                                                  static_cast<int64_t>(d->len), static_cast<int64_t>(d->write_unit));
    // The file counts as used and the rows as placed whatever rc says, so load_row can still map
    // them.
    d->used[static_cast<size_t>(d->cur)] = 1;
    // Records rows buffered_first up to rows as this file's next range; a flush with no counted
    // rows records nothing.
    if (d->rows > d->buffered_first)
        d->flushed[static_cast<size_t>(d->cur)].push_back({d->buffered_first, d->rows - d->buffered_first});
    d->buffered_first = d->rows;
    // Round robin: with 3 files, successive flushes go to files 0, 1, 2, then 0 again. With a
    // single file cur stays 0.
    if (d->count() > 1) d->cur = (d->cur + 1) % d->count();
    d->len = 0;
    return rc;
}

status_t azsyn_append_row(azure_data_files* d, std::string_view line) {
    // A line that exactly fills the space left is taken without a flush.
    if (line.size() > d->buf.size() - d->len) {
        if (const status_t rc = azsyn_flush(d)) return rc;
        // After the flush len is 0, so a line larger than the whole buffer grows the buffer to
        // exactly its length.
        if (line.size() > d->buf.size()) d->buf.resize(line.size());
    }
    std::memcpy(d->buf.data() + d->len, line.data(), line.size());
    d->len += line.size();
    // The row is counted before the flush that may follow, so that flush's range includes it.
    ++d->rows;
    // Example: with a buffer of 1,024,000 bytes and row_max 408, the buffer is written once fewer
    // than 408 bytes remain, so a next row of up to row_max bytes fits.
    if (d->buf.size() - d->len < d->row_max) return azsyn_flush(d);
    return 0;
}

status_t azsyn_close_data_files(azure_data_files* d) {
    status_t first = 0;
    // Each open file is closed once and its slot set to null, so a second call closes nothing.
    for (int i = 0; i < d->count(); ++i) {
        void*& f = d->files[static_cast<size_t>(i)];
        if (!f) continue;
        status_t rc = 0;
        if (d->zip) {
            if ((rc = d->zip->ops->close(static_cast<ezip_writer*>(f), d->svc))) {
                trace(d, "%s: close_local_files: failed to close zip file %d", i + 1);
                // Only the first failure gets the toolkit's message texts; later ones are traced
                // but do not change the answer.
                if (!first) rc = report_gzip(d, rc);
            }
        } else if ((rc = d->ioe->ops->close(static_cast<ioe_file*>(f)))) {
            trace(d, "%s: close_local_files: failed to close data file %d", i + 1);
        }
        f = nullptr;
        if (rc && !first) first = rc;
    }
    return first;
}
