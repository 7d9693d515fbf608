// A decorating odbc_vector: bound in place of the ODBC call layer's vector,
// it passes every slot to the real vector (so every call reaches a real
// connection, traced and with its diagnostics) except the answers an
// emulation chooses to give itself: the identification (SQLGetInfo,
// SQLGetFunctions, SQLGetTypeInfo), the two server queries of slots 45
// and 46, and the statement texts the real data source is to run.
//
// Only connections to PostgreSQL are emulated: one to any other DBMS
// answers as itself.
//
// Use: load the engine (which binds the real vector), then bind(answers);
// unbind() gives the group back to the real vector, and must come before the
// engine stops (the real vector goes with its module). One emulation is
// bound at a time; the answers are fixed while it is bound, so the host's
// threads may call through it at once.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "odbclayer/odbc_vector.h"
#include "platform/emulate/odbc_answers.h"

namespace emulate {

struct answers {
    // SQL_DATA_SOURCE_NAME: the capability cache's key, so an emulated and
    // a plain connection to one data source never share a record. Required.
    std::string data_source_name;
    // SQLGetInfo answers in place of the real ones (absent: the real answer).
    std::map<int32_t, info_value> info;
    // SQLGetFunctions answers for single functions (absent: the real answer).
    std::map<int32_t, bool> functions;
    // SQLGetTypeInfo(SQL_ALL_TYPES) gives these rows in place of the real list.
    std::optional<std::vector<type_row>> types;
    // Slots 45 and 46 in place of the real (null: the real slot).
    ov_du_gtsch_fn default_schema = nullptr;
    ov_du_gssv_fn server_edition = nullptr;
    // The text the real data source runs for a statement the driver
    // prepares or executes directly (slots 9 and 16); nullopt keeps it.
    // The trace shows the text the data source runs (an execute direct's
    // display text stays the driver's).
    std::function<std::optional<std::string>(std::string_view)> rewrite;
};

// Binds the emulation over the vector now bound to the ODBC group. 0, or
// -1 when an emulation is bound already or no vector is bound.
int32_t bind(answers a);
void unbind();
bool bound();
// The answers of the bound emulation (valid while bound).
const answers& current();
// The real vector's slots, for an emulation's own slot that forwards.
const odbc_vector& real();
// Anything else an emulation must answer itself: a slot of its own in the
// bound vector (after bind; gone with unbind).
void override_slot(int slot, const void* fn);
// A slot of the bound vector as it stands (an emulation's own slot that
// wraps the emulation's answer calls it).
const void* bound_slot(int slot);
// An emulation is of a PostgreSQL data source: a statement of a connection
// to any other DBMS passes through to the real vector, answered as itself.
bool passes_through(void* hstmt);
// Whether the connection just made reaches PostgreSQL, asked of the data
// source through the real vector; true when it does not answer.
bool is_postgresql(ov_getinfo_fn real_getinfo, conn_block* conn);

}  // namespace emulate
