/*
 * Reads the id column of a table through the session's read operations, with a WHERE text that the
 * driver may pass down. Driver tracing is on only around open_table, so the condition the driver
 * traced is taken even when the open fails. On success, next_row runs until X_WEOF, gathering each
 * id, and the cursor is closed. The first failing status is the one kept.
 */
#include "tests/matrix/engine_reads.h"

#include <cmath>
#include <cstring>

#include "host/status_codes.h"
#include "platform/host/standin.h"

namespace matrix {

selection select_ids(readroad::library_session& s, const std::string& table, const std::string& where,
                     uint32_t flags) {
    selection out;
    const char* const names[] = {"id"};
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = flags;
    request.columns = names;
    request.column_count = 1;
    request.where = where.data();
    request.where_length = static_cast<int32_t>(where.size());
    table_cursor* cursor = nullptr;
    // What went down, from DRAVELLO's trace line, also when the read fails.
    standin::trace_switch(TRACE_DRIVER, true);
    out.status = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    standin::trace_switch(TRACE_DRIVER, false);
    for (const std::string& line : standin::trace_take()) {
        const size_t at = line.find("WHERE passed down:");
        // 18 is the length of "WHERE passed down:", so the statement starts right after the colon;
        // the last such line wins.
        if (at != std::string::npos) out.statement = line.substr(at + 18);
    }
    if (out.status != 0) {
        for (const std::string& p : standin::message_params()) out.message += p + " ";
        return out;
    }
    // cursor->columns[0] indexes the table's columns to find id and its offset in the row buffer.
    const table_column& key = cursor->ctx->table->columns[cursor->columns[0]];
    for (int32_t rc; (rc = s.ops()->next_row(s.vector(), cursor)) != X_WEOF;) {
        if (rc < 0) {
            out.status = rc;
            break;
        }
        double id = 0;
        // The id arrives as a double; memcpy reads it at any alignment, and lround turns 7.0 into
        // 7.
        std::memcpy(&id, static_cast<const char*>(cursor->current_row) + key.value_offset, sizeof id);
        out.ids.insert(std::lround(id));
    }
    const int32_t closed = s.ops()->close_table(s.vector(), cursor);
    // A close error counts only when the open and every read succeeded.
    if (out.status == 0) out.status = closed;
    return out;
}

}  // namespace matrix
