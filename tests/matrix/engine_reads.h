// Reads of a table through the engine's roads in process (the stand-in
// host's read operations), for the generators that compare what a read
// selects with the WHERE expression passed down against the host's own
// test of every row.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "tests/integration/read_road_fixture.h"

namespace matrix {

struct selection {
    int32_t status = 0;
    std::set<long> ids;
    std::string statement;  // the condition passed down, as DRAVELLO traces it
    std::string message;    // of a failed read
};

// One read of the table, every row or those the expression selects; the key
// column `id` alone is asked for (the expression's columns come with it).
// flags: READREQ_WHERE_HOST_ONLY keeps every condition with the host.
selection select_ids(readroad::library_session& s, const std::string& table, const std::string& where,
                     uint32_t flags);

// Whether the condition went down (in part or whole).
inline bool went_down(const selection& s) {
    return !s.statement.empty() && s.statement.find("(nothing)") == std::string::npos;
}

}  // namespace matrix
