// Netezza's rowid over PostgreSQL: every Netezza row has a 64-bit row id,
// which an update open selects and whose value its UPDATE and DELETE name.
// PostgreSQL's row address (ctid: block and line) stands for it, as the
// number block * 65536 + line, so the driver's own statements run.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace emulate {

// The statement with each rowid outside quotes and comments as PostgreSQL
// takes it: "rowid = ?" finds the row of that number; any other rowid is
// that number (named rowid in a select list). nullopt: no rowid.
std::optional<std::string> netezza_rowid_to_postgresql(std::string_view sql);

}  // namespace emulate
