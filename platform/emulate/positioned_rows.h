// Positioned changes over PostgreSQL. A data source that updates "WHERE
// CURRENT OF" a cursor's name needs a server cursor, which psqlODBC does
// not keep for a result it reads whole. So a select that locks its rows
// (it ends in FOR UPDATE) also selects each row's address (ctid) as one
// more column, hidden from the driver; each fetch reads the address of the
// row it reached, and a statement "... WHERE CURRENT OF name" names the
// row of that cursor's statement by its address instead.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emulate {

// The select (sql, as PostgreSQL runs it) with the address column when it
// locks the rows of the columns it names (written: "FOR UPDATE OF" a
// list), remembered for the statement handle; nullopt (and forgotten)
// otherwise.
std::optional<std::string> select_with_row_address(void* hstmt, std::string_view written, std::string_view sql);

// "WHERE CURRENT OF name" as "WHERE ctid = '(b,o)'" for the row the named
// cursor reached; nullopt when the text has none or the cursor is unknown.
std::optional<std::string> current_of_as_address(std::string_view sql);

// The driver's column count less the hidden one.
int16_t visible_columns(void* hstmt, int16_t count);
// After a fetch of the statement that succeeded: its row's address is read.
void row_fetched(void* hstmt);
void forget_statement(void* hstmt);

}  // namespace emulate
