// Diagnostic capture: reads the ODBC diagnostics of up to three handles
// after a failed call and leaves one joined, cut and cleaned text, the first
// native error and SQLSTATE, and (narrow form) a table of the distinct native
// errors in the caller's diag_record. Nothing is allocated: the text goes
// straight into the caller's buffer.
#pragma once
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>

#include "odbclayer/odbc_vector.h"

static_assert(sizeof(SQLWCHAR) == 2, "the wide capture writes UTF-16 units");

// The text a capture leaves when it collected nothing.
inline constexpr char DIAG_NO_MESSAGE[] = "Unable to retrieve error message.";
inline constexpr int DIAG_NO_MESSAGE_LENGTH = sizeof(DIAG_NO_MESSAGE) - 1;
static_assert(DIAG_NO_MESSAGE_LENGTH == 33);

// Message buffers handed to the driver manager: a narrow message of up to 512
// characters fits, a wide one of up to 511.
inline constexpr int DIAG_NARROW_MESSAGE_BUFFER = 513;
inline constexpr int DIAG_WIDE_MESSAGE_BUFFER = 512;

// Empties the record (its text, native error, SQLSTATE and table of native
// errors): each call's diagnostics are its own, never an earlier call's.
void diag_reset(diag_record* diag);
// A diagnostic of the call layer's own, for a failure no driver reported:
// the SQLSTATE and a narrow text (cut at a whole character to fit).
void diag_put_own(diag_record* diag, const char* sqlstate, const char* text);

// Narrow capture (SQLGetDiagRec) over the statement, connection and
// environment handles, in that order; null handles are skipped. limit counts
// the bytes of the caller's text buffer. Always 0.
int32_t collect_diag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit, diag_record* diag);

// Wide capture (SQLGetDiagRecW): UTF-16 text, limit in UTF-16 units, no
// table of native errors. Always 0.
int32_t collect_diag_w(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit, diag_record* diag);

// Slot 40 of the odbc_vector: the narrow capture for callers outside this
// library, with a 32-bit limit.
int32_t collect_diag_service(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int32_t limit, diag_record* diag);

// Where a capture reads its diagnostics from. The routines above read the
// driver manager (SQLGetDiagRec, SQLGetDiagRecW); the _from forms take the
// source as an argument, so the joining rules can be run over diagnostics no
// driver produces on demand.
using diag_source = SQLRETURN (*)(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                                  SQLINTEGER* native_error, SQLCHAR* message, SQLSMALLINT capacity,
                                  SQLSMALLINT* message_length);
using diag_source_w = SQLRETURN (*)(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate,
                                    SQLINTEGER* native_error, SQLWCHAR* message, SQLSMALLINT capacity,
                                    SQLSMALLINT* message_length);

int32_t collect_diag_from(diag_source source, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit,
                          diag_record* diag);
int32_t collect_diag_w_from(diag_source_w source, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit,
                            diag_record* diag);
