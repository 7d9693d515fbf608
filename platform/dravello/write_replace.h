// The replace of an output table: the rows go into a table of a new,
// unique name; only after their commit does the new table take the old
// one's place (table_swap.h). Until then the old table stays as it was,
// and a replace that fails or is discarded drops the new table again.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

// Opens (OPEN_OUTPUT) the table that takes the rows of a replace of
// spec->table: a name not yet in the library, registered for replace_close.
int32_t replace_open(dbms_vector* vector, conn_block* library, const output_table_spec* spec, linked_table* linked,
                     stmt_ctx** out);
bool is_replace_open(const stmt_ctx* ctx);
// A name of the replace_work_name form for the table that no table of the
// library has yet: 0 and *out, or the failed probe's status.
int32_t replace_free_name(dbms_vector* vector, conn_block* library, const std::string& table,
                          const std::string& options, std::string* out);
// The open's driver state says its CREATE is committed with its rows.
bool created_with_rows(const stmt_ctx* ctx);
// The open's own CREATE made its table and committed it on its own.
bool created_alone(const stmt_ctx* ctx);
// Closes a replace open (commit, or roll back when discarded) and then
// either puts the new table in the old one's place or drops it again.
// *outcome (may be null) receives OUTPUT_*.
int32_t replace_close(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows = nullptr);
// A replace open that failed before its rows: closed, the table its own
// CREATE made dropped again (none else: the name may be another's by now).
void replace_abandon(dbms_vector* vector, stmt_ctx* ctx);

// The name of the table that takes a replace's rows: the table's name and
// "_zor" with the number, the table's name cut (at a whole UTF-8
// character) so that the whole stays within `limit` bytes (0: no limit).
std::string replace_work_name(const std::string& table, int32_t limit, uint64_t number);
