// The host row that DRAVELLO lays out from the driver's column layout.
#include <algorithm>

#include "platform/dravello/read_road.h"

host_row_size host_row_size_of(const table_desc* table) {
    host_row_size size{0, 0};
    if (!table || !table->columns) return size;
    for (int32_t i = 0; i < table->described_count; ++i) {
        const table_column& c = table->columns[i];
        int64_t end = int64_t{c.value_offset} + std::max(c.value_length, 0);
        if (c.host_kind == HOST_KIND_VARYING) {
            end = std::max<int64_t>(int64_t{c.value_offset} + 16, int64_t{c.varying_length_offset} + 4);
            size.varying = std::max<int64_t>(size.varying, int64_t{c.area_offset} + std::max(c.varying_max_length, 0) + 2);
        } else if (c.host_kind == HOST_KIND_CHAR) {
            end += 1;  // the terminating zero the ODBC driver writes
        }
        size.row = std::max(size.row, end);
    }
    size.row = (size.row + 7) / 8 * 8;
    return size;
}
