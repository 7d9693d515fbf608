// DRAVELLO's error service: the message text of an error block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/where_writer.h"

int32_t eng_format_error(dbms_vector* /*vector*/, dbms_error_block* block) {
    if (!block) return HOST_EBADARG;
    // The diagnostic length may count the terminator; the text ends at the first zero.
    const int32_t given = std::clamp(block->diag_length, 0, ERRBLOCK_DIAG_BYTES);
    const int diag_length = static_cast<int>(strnlen(block->diag_text, static_cast<size_t>(given)));
    char sqlstate[6] = {};
    std::memcpy(sqlstate, block->sqlstate, 5);

    int n;
    // The capture's mark of "no native error" is no code to show.
    if (sqlstate[0] != 0 && block->native_error == DIAG_NATIVE_ZERO)
        n = std::snprintf(block->msg_text, ERRBLOCK_MSG_BYTES, "%.*s (SQLSTATE %s)", diag_length, block->diag_text,
                          sqlstate);
    else if (sqlstate[0] != 0)
        n = std::snprintf(block->msg_text, ERRBLOCK_MSG_BYTES, "%.*s (SQLSTATE %s, native %d)", diag_length,
                          block->diag_text, sqlstate, static_cast<int>(block->native_error));
    else
        n = std::snprintf(block->msg_text, ERRBLOCK_MSG_BYTES, "%.*s", diag_length, block->diag_text);
    block->msg_length = std::clamp(n, 0, ERRBLOCK_MSG_BYTES - 1);
    // The driver's text may be a later step's ("internal SAVEPOINT failed"):
    // the lost connection is said in the text, where zor finds it.
    if (block->connection_lost) {
        n = std::snprintf(block->msg_text + block->msg_length, static_cast<size_t>(ERRBLOCK_MSG_BYTES - block->msg_length),
                          "%s", k_connection_lost_mark);
        block->msg_length = std::clamp(block->msg_length + std::max(n, 0), 0, ERRBLOCK_MSG_BYTES - 1);
    }
    // A read that passed a condition down names it: the data source may
    // refuse what the host itself would have read.
    const std::string condition = where_condition_of_error(block);
    if (!condition.empty()) {
        n = std::snprintf(block->msg_text + block->msg_length, static_cast<size_t>(ERRBLOCK_MSG_BYTES - block->msg_length),
                          "; the condition passed down:%s", condition.c_str());
        block->msg_length = std::clamp(block->msg_length + std::max(n, 0), 0, ERRBLOCK_MSG_BYTES - 1);
    }
    return 0;
}
