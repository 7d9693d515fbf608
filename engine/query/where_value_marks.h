// The marks duwhrctype adds to a column's class: how the host holds the
// column's values, where a comparison the data source makes may select
// other rows than the host's own comparison of what it reads.
#pragma once
#include <cstdint>

struct column_record;
struct dbms_info;

uint32_t where_value_marks(const column_record* record, const dbms_info* info);
