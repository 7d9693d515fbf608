// The steps of the result-set describe, each in a file of its own.
#pragma once
#include <cstdint>

#include "records/col_desc.h"
#include "engine/query/describe_call.h"

// The fixed entries of the catalog pseudo-queries that the data source is
// not asked to describe.
void fill_fixed_entries(uint32_t read_flags, col_list* list);
// The catalog names (and types) of the described key, index and table-list
// pseudo-queries.
void name_catalog_entries(uint32_t read_flags, col_list* list);
// The string-length scan; true when it ran and measured the columns that
// have a length function.
bool scan_strings(describe_call& c, col_list* list);
// CHAR_AS_BINARY, wide octet lengths, STRINGDATES, GUIDs, the octet cap and
// the hidden trailing BIGINT.
void fix_up_entries(describe_call& c, col_list* list, bool scanned);
// In a UTF-8 session the collected diagnostic text is UTF-16: it is turned
// into session text in place (through the connection's scratch buffer)
// when a transcoder is at hand. 0, X_ENOMEM or the transcoder's code.
int32_t wide_diag_to_session(describe_call& c);
