/*
 * Reads the library's table list through a catalog cursor and finds its TABLE_NAME column without
 * regard to case. It then keeps every name made of the whole table name, "_zor" and digits, other
 * than the work table's own name. Any failure to open or read the list gives an empty or partial
 * result instead of an error.
 */
#include "tools/zor/replace_leftovers.h"

#include <cctype>

#include "host/status_codes.h"
#include "tools/zor/host_values.h"
#include "tools/zor/table_print.h"
#include "tools/zor/zor_session.h"

namespace {

// Bytes are compared with toupper, so only the letters of the C locale match across case, and the
// two lengths must be equal.
bool same_text(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name is the head, byte for byte, and one or more digits.
bool named_like(const std::string& name, const std::string& head) {
    // The strictly longer size requires at least one digit. With head T_zor, T_zor12 matches,
    // while T_zor and T_zor1a do not.
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

int32_t name_column(const table_cursor* cursor) {
    for (int32_t k = 0; k < cursor->column_count; ++k)
        if (same_text(column_name(cursor->ctx->table->columns[cursor->columns[k]]), "TABLE_NAME")) return k;
    return -1;
}

}  // namespace

std::vector<std::string> replace_leftovers(zor_session& s, conn_block* library, const std::string& dataset,
                                           const std::string& table, const std::string& work) {
    std::vector<std::string> found;
    // Only a name that holds the whole table name is this table's: a name
    // cut to the data source's limit may as well be another table's.
    const std::string head = table + "_zor";
    // A work name that does not begin with the full head had its table name cut, so no list is
    // read.
    if (work.compare(0, head.size(), head) != 0) return found;
    catalog_request request{};
    request.kind = CATALOG_TABLE_LIST;
    request.dataset_options = dataset.data();
    request.dataset_length = static_cast<int32_t>(dataset.size());
    table_cursor* cursor = nullptr;
    if (s.ops()->open_catalog(s.vector(), library, &request, &cursor) != 0) return found;
    const int32_t at = name_column(cursor);
    // With no TABLE_NAME column the loop never runs, but the cursor is still closed.
    while (at >= 0) {
        const int32_t rc = s.ops()->next_row(s.vector(), cursor);
        // The end of the list and a failed fetch both stop the scan, and the names found so far
        // are kept.
        if (rc == X_WEOF || rc < 0) break;
        const std::string name =
            host_value_text(cursor->ctx->table->columns[cursor->columns[at]], cursor->current_row);
        if (named_like(name, head) && name != work) found.push_back(name);
    }
    (void)s.ops()->close_table(s.vector(), cursor);
    return found;
}
