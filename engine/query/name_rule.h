// Whether a name may stand bare in SQL text: a regular identifier of the
// data source (ASCII letters, digits and underscore, no leading digit) that
// is not a keyword, whether one of ODBC's reserved words, one the data
// source lists in its SQL_KEYWORDS answer, or one its kind of data source
// reads as a keyword although its driver does not report it. Any other name
// is quoted.
#pragma once
#include <cstdint>
#include <string_view>

#include "records/driver_records.h"

bool regular_identifier_shape(std::string_view name);

// One of ODBC's reserved words, a word of the record's keyword list, or a
// keyword of the record's kind of data source; case ignored. info may be null.
bool sql_keyword(std::string_view name, const dbms_info* info);

// Keeps a SQL_KEYWORDS answer (comma-separated words) in the record as
// ",WORD,WORD,", upper case, cut after the last whole word that fits.
void keep_keywords(dbms_info* info, const char* answer, int32_t length);
