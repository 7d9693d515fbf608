// DRAVELLO's option parsing: LIBNAME option text into a new library's
// conn_block, data-set option text into a new stmt_ctx, and the parser
// service (slot 213) that stores one option into an option table.
//
// library_options(vector, text, length, context, &out)
//   1. Splits the text into options (option_tokenizer.h); a malformed text
//      answers OPT_SYNTAX with the 1-based position as substitution text, a
//      text holding a NUL byte OPT_NULBYTE with its position (the text goes
//      by its length, and a NUL would cut a value short where it is kept).
//   2. Creates a pool (task context of the host_vector) and from it the
//      conn_block: pool, vector, and the LIBNAME optpair on the same pool
//      with DRAVELLO's own LIBNAME table.
//   3. For each option in order: a name of DRAVELLO's own table is stored
//      there; any other goes to the driver: an option_parse_request with the
//      name, the value, the context, option_index -1, a message record and
//      the vector is handed to slot 517 (dulibpar) with the pair, and the
//      driver calls back into eng_parse_options with its own table.
//      A bare word or an unknown name right after the unquoted value of a
//      secret option may be the rest of that value: OPT_SECRETWORD with the
//      option's name, the word not shown.
//   4. DRAVELLO's defaults, then slot 575 (dulibdflt).
//   5. unique_connection is 1 when CONNECTION is UNIQUE.
//   6. The library's option snapshot (option_snapshots.h), when the engine
//      has storage operations.
//   The first failure stops the parse: the pool is destroyed with all that
//   was made from it and the failure status is returned; *out stays null.
//
// dataset_options(vector, library, text, length, &out) does the same for a
// table of the library into a new stmt_ctx with its own pool: the request
// names the library's conn_block (which may be null), the driver's slots are
// 518 (dudspar) and 576 (dudsdflt); an open of a library takes its
// LIBNAME and data-set snapshots.
//
// release_dataset and release_library release the snapshots, then destroy
// the pool of the record, and with it everything parsed into it. A library's data-set records have pools
// of their own: release them first.
//
// eng_parse_options(request, pool): finds request->name among the names and
// aliases of request->table (case-blind), sets request->option_index and
// stores the value, allocated from pool:
//   types 2 and 3    the text as given;
//   types 4 and -2   a decimal integer with optional sign that fits 32 bits,
//                    kept in the length word (else OPT_BADNUMBER);
//   type -1          YES or NO in any case, stored as YES or NO; any other
//                    text is stored as given, for the driver's own check of
//                    the options that must hold YES or NO;
//   flag 0x40        one of the entry's keywords in any case, stored as the
//                    keyword (else OPT_BADKEYWORD).
// The second copy holds the text transcoded from the host's option-text
// encoding into the engine's DBMS encoding (a plain copy when the two are
// the same or the engine has none set; a value that cannot be transcoded
// stands unchanged if the host's locale lets it, else OPT_NOTRANSCODE).
// The entry is then marked present and given; a later value of the same
// option replaces an earlier one (which stays in the pool until release).
// A name not in the table answers OPT_UNKNOWN, a name without "="
// OPT_NOVALUE. Every failure but X_ENOMEM sets the substitution texts of its
// message: the option's name and, for a bad value, the value, or "XXXXXXX"
// in its place when the entry holds a secret.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

int32_t eng_parse_options(option_parse_request* request, host_pool* pool);

// A name or value from the user's text as a message shows it: whole up to
// OPTION_ECHO_MAX bytes, else its first whole characters within them and
// "...".
inline constexpr int32_t OPTION_ECHO_MAX = 64;
std::string option_echo(const char* text, int32_t length);

// The entry of table with name or alias name (case-blind), or -1.
int32_t find_option(const optentry* table, int32_t count, const char* name, int32_t length);

// Checks value against the entry's type and keywords and stores it as
// eng_parse_options does; under strict_yes_no (DRAVELLO's own options) a
// YES/NO value that is neither answers OPT_BADYESNO.
int32_t store_option_value(optentry* entry, host_pool* pool, const dbms_vector* vector, const char* value,
                           int32_t length, bool value_given, bool strict_yes_no);

int32_t library_options(dbms_vector* vector, const char* text, int32_t length, int32_t context,
                        conn_block** out);
int32_t dataset_options(dbms_vector* vector, conn_block* library, const char* text, int32_t length,
                        stmt_ctx** out);
void release_dataset(dbms_vector* vector, stmt_ctx* ctx);
void release_library(dbms_vector* vector, conn_block* library);
