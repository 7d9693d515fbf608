// Changes a rollback cannot take back. A table whose storage has no
// transactions (a MariaDB table of ENGINE=MyISAM, as information_schema
// tells) keeps every change made before a failure, whatever the close of
// the open does: the open counts them, keeps the first few keys, and its
// discarded close says how many rows stay changed.
#pragma once
#include <cstdint>

#include "engine/write/update_values.h"

// At an update open: asks whether the table rolls back (the drivers of
// data sources whose tables may not) and begins the count. 0, or a failed
// query's status is not a failure of the open: such a table counts as one
// that rolls back.
void kept_changes_begin(update_call& c);

// A change of the row `host_row` (the host row read or its new values,
// whose key columns name it) that the data source made.
void kept_changes_note(update_call& c, const char* host_row);

// At the close: when the open's changes are discarded and its table does
// not roll back, the warning of the rows that stay changed. Forgets the open.
void kept_changes_end(stmt_ctx* ctx, bool discarded);
