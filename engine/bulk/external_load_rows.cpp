// One host row as one line of the external table's format, gathered in the
// load's buffer and written to the pipe or the data file when it fills.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/bulk/external_load_call.h"
#include "engine/bulk/external_value_text.h"
#include "records/driver_records.h"
#include "engine/query/column_record.h"
#include "engine/query/describe_flags.h"
#include "records/stmt_state.h"
#include "engine/text/text_datetime.h"
#include "engine/write/insert_path.h"

namespace {

// The data source's TIMESTAMP digits, at most the host's: the value is
// rounded once to them, as the insert road rounds.
int32_t timestamp_decimals(const load_call& c) {
    // Without data-source info, the host's digits are used.
    if (!c.info) return DT_HOST_FRACTION_DIGITS;
    // ODBC type 93 is the timestamp type: a column size of 26 gives 6 digits, capped at the
    // host's, and a size of 20 or less gives 0.
    const int32_t size = c.info->type_table[dbms_type_index(93)].column_size;
    return size > 20 ? std::min(size - 20, DT_HOST_FRACTION_DIGITS) : 0;
}

int32_t write_pipe(load_call& c, const char* bytes, int32_t count) {
    netezza_state* nz = c.nz();
    int32_t written = 0;
    const int32_t rc = host_call<svc::pipe_write>(c.hv, reinterpret_cast<host_pipe>(nz->handle), bytes, count, &written);
    // A nonzero return becomes EXT_PIPE_FAILED, with WriteFile and the error number as the
    // message.
    return rc == 0 ? 0 : c.pipe_failure("WriteFile", rc);
}

int32_t write_file(load_call& c, const char* bytes, int32_t count) {
    netezza_state* nz = c.nz();
    auto* file = static_cast<host_file*>(nz->handle);
    while (count > 0) {
        const int32_t rc = host_call<svc::file_write>(c.hv, file, bytes, count);
        if (rc == 0) return 0;
        // A partial write skips write_unit bytes and retries the rest; for example, 10000 bytes
        // with a unit of 4096 retry from byte 4096, then from byte 8192. Any other failure, or an
        // unknown unit, returns the file's status.
        if (rc != FILE_PARTIAL_WRITE || nz->write_unit <= 0) return rc;
        const int32_t took = nz->write_unit < count ? nz->write_unit : count;
        bytes += took;
        count -= took;
    }
    return 0;
}

int32_t write_bytes(load_call& c, const char* bytes, int32_t count) {
    return (c.nz()->flags & EXT_PIPE) ? write_pipe(c, bytes, count) : write_file(c, bytes, count);
}

}  // namespace

int32_t ext_flush(load_call& c) {
    netezza_state* nz = c.nz();
    if (!nz || nz->buffered == 0) return 0;
    const int32_t n = nz->buffered;
    // The count is zeroed before the write, so after a failed write the buffer is treated as
    // empty.
    nz->buffered = 0;
    return write_bytes(c, nz->buffer, n);
}

int32_t netezzaWriteRow(stmt_ctx* ctx, void* host_row) {
    load_call c(ctx);
    c.trace("netezzaWriteRow: enter");
    // HOST_EBADARG when the state, table or row is missing.
    if (!c.state || !ctx->table || !host_row) return HOST_EBADARG;
    if (!(c.state->flags & STATE_BULK_LOAD_RUNNING)) {
        // The first row starts the load.
        const int32_t rc = netezzaInit(ctx);
        if (rc != 0) return rc;
    }
    netezza_state* nz = c.nz();
    // The delimiter and escape come from the loader state, and the last field says whether the
    // table was created in this open.
    const line_format format{nz->delimiter, nz->escape, timestamp_decimals(c), c.info,
                             (c.state->flags & STATE_CREATED_HERE) != 0};
    const table_desc* table = ctx->table;
    // A non-empty requested column list chooses and orders the fields; otherwise every visible
    // column is taken in order.
    const bool requested = table->requested_count > 0 && table->requested;
    const int32_t count = requested ? table->requested_count : table->visible_count;
    const char* row = static_cast<const char*>(host_row);

    // The whole line is formed first, so a refused value writes nothing of its row.
    thread_local std::string line;
    line.clear();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = requested ? table->requested[k] : k;
        // A bad index or a column without a record returns HOST_EBADARG before anything reaches
        // the buffer.
        if (index < 0 || index >= table->visible_count) return HOST_EBADARG;
        const table_column& t = table->columns[index];
        const auto* r = static_cast<const column_record*>(t.column_record);
        if (!r) return HOST_EBADARG;
        // Any nonzero status from append_value_text is reported as EXT_VALUE_RANGE, with the
        // column's name as the message parameter.
        if (append_value_text(format, t, *r, row, line) != 0) {
            host_call<svc::set_msg_params>(c.hv, 1, t.name, static_cast<int32_t>(t.name_length));
            return EXT_VALUE_RANGE;
        }
        // Every field, the last one too, is followed by the delimiter: with '|', two columns give
        // "a|b|" and then the newline.
        line.push_back(nz->delimiter);
    }
    line.push_back('\n');

    const char* p = line.data();
    int64_t left = static_cast<int64_t>(line.size());
    while (left > 0) {
        // The buffer is written only when it is full, before more is copied in. A line longer than
        // the buffer is split across writes, and the tail of a line stays buffered for the next
        // row or for ext_flush.
        if (nz->buffered == EXT_BUFFER_BYTES) {
            const int32_t rc = ext_flush(c);
            if (rc != 0) return rc;
        }
        const int64_t room = EXT_BUFFER_BYTES - nz->buffered;
        const int64_t n = left < room ? left : room;
        std::memcpy(nz->buffer + nz->buffered, p, static_cast<size_t>(n));
        nz->buffered += static_cast<int32_t>(n);
        p += n;
        left -= n;
    }
    c.trace("netezzaWriteRow: exit with row written");
    return 0;
}
