// DRAVELLO's side of the function pass-down map: how the SQL_FUNCTIONS
// option reads, and the external function list read from a host data set
// (the columns are those of host/dravello_callbacks.h).
//
// eng_parse_sql_functions(request) (slot 269): the value of the request's
// option entry (first copy). Absent: 0 and kind SQLFN_BUILTIN. "ALL" in any
// case: 0 and SQLFN_ALL. "EXTERNAL_REPLACE=libref.member" or
// "EXTERNAL_APPEND=libref.member" (keyword in any case): 0, the kind, and
// libref and member upper-cased; a libref has 1 to 8 and a member 1 to 32
// characters, letters, digits and '_', not beginning with a digit. Anything
// else answers OPT_BADVALUE with kind SQLFN_BUILTIN and empty names.
//
// eng_fnlist_open(libref, member, pool, list): opens the data set, checks
// its columns and puts its row count into the list, which the caller has
// zeroed. Nothing stays open: the read opens the data set again, so a caller
// that gives up between the two leaves nothing behind. DV_FNLIST_NOTFOUND,
// DV_FNLIST_FORM (substitution texts: the data set, the column), or
// HOST_EBADARG for a malformed call.
//
// eng_fnlist_read(list): writes the data set's rows into list->rows, one map
// row each: the name upper-cased, the text, the kind (FNKIND_ARGUMENTS when
// the column or the value is missing), escape 1 when the text begins "{fn"
// and has no closing '}', function id 0. Trailing blanks of both texts are
// not part of them. A name must have 1 to 32 characters (letters, digits,
// '_'), a text 1 to 52 bytes without control characters, a kind 2, 4 or 5;
// a row that breaks this answers DV_FNLIST_ROW (the data set, the 1-based
// row number and the reason). A data set whose row count is no longer the
// one the open reported answers DV_FNLIST_CHANGED and writes nothing.
#pragma once
#include <cstdint>

#include "host/dravello_callbacks.h"

int32_t eng_parse_sql_functions(sql_functions_request* request);
int32_t eng_fnlist_open(const char* libref, const char* member, host_pool* pool, fnlist_record* list);
int32_t eng_fnlist_read(fnlist_record* list);
