// The column types of a CREATE TABLE: the data source's own type for each
// column record, chosen from its type table with ordered fall-backs, and the
// creation parameters written after the type name.
#pragma once
#include <cstdint>
#include <string>

#include "records/driver_records.h"
#include "engine/query/column_record.h"
#include "host/dravello.h"

// The type entry to write for the column (null: no type text), setting the
// record's sql_type and desc.money where the choice changes them.
const dbms_type_entry* choose_column_type(column_record& r, const table_column& t, const dbms_info* info);

// The type name and its creation parameters, as written after the name.
std::string column_type_text(const dbms_type_entry& type, const column_record& r, const table_column& t,
                             const dbms_info* info, const char* digits,
                             const eng_keyword_pieces* kw);
