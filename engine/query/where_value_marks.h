// The marks duwhrctype adds to a column's class: how the host holds the
// column's values, where a comparison the data source makes may select
// other rows than the host's own comparison of what it reads.
#pragma once
#include <cstdint>

struct column_record;
struct dbms_info;

uint32_t where_value_marks(const column_record* record, const dbms_info* info);

// Whether the data source's type of the column compares with the host's
// constants as the host compares what it reads: false for a type the
// driver hands over as text of its own or as a number it is not (a
// PostgreSQL bit, enum, jsonb, inet, xml, uuid, money), whose comparison
// with a text or number the server refuses or answers otherwise. Such a
// column takes no part in what goes down.
bool where_compares_as_host(const column_record* record, const dbms_info* info);
