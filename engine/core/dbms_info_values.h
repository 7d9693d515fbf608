// The information calls of the identification: text answers read safely
// into fixed buffers, and the capability record's numeric values, function
// bits and versions, each left at its failure value when its call fails.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

// Asks a text answer into buffer (capacity bytes, at least 1). The buffer is
// always terminated; *length is the text's length within it (a cut answer
// counts what the buffer holds, a NUL counted at its end is dropped), 0 on
// failure. Returns the call's code.
int32_t ask_info_text(conn_block* conn, int32_t info_type, char* buffer, int32_t capacity, int32_t* length,
                      diag_record* diag);

// The values asked after the type table, in the identification's order.
void ask_info_values(conn_block* conn, dbms_info* info, diag_record* diag);
// SQLGetFunctions for the six functions of function_bits.
void ask_function_bits(conn_block* conn, dbms_info* info, diag_record* diag);
// driver_version and odbc_version.
void ask_driver_versions(conn_block* conn, dbms_info* info, diag_record* diag);
