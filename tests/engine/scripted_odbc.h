// A scripted odbc_vector for the data sources no driver here reaches: bound
// in place of vallomir's vector in the stand-in host, it answers
// SQLGetInfo, SQLGetFunctions, SQLGetTypeInfo with its fetches and binds,
// SQLSetConnectAttr, SQLFreeStmt and the engine-edition query as the
// scripted DBMS would, and records every call. A slot it has no script for
// fails the test and answers X_ENOSUP.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulate/odbc_answers.h"

namespace scripted {

// One SQLGetInfo answer: a text, or a number of the information type's width.
struct info_answer : emulate::info_value {
    int32_t rc = 0;  // a failing code makes the call fail with a diagnostic
};
info_answer text(std::string s);
info_answer u16(uint32_t n);
info_answer u32(uint32_t n);
info_answer failing(int32_t rc = -1);

// One row of SQLGetTypeInfo; nullopt is SQL NULL.
using type_row = emulate::type_row;
// A row with a name, type, size and scale (the rest null).
type_row type(std::string name, int16_t data_type, std::optional<int32_t> size = std::nullopt,
              std::optional<int16_t> scale = std::nullopt);

struct dbms_script {
    std::map<int32_t, info_answer> info;  // information type → answer; absent: HY096
    std::map<int32_t, bool> functions;    // SQLGetFunctions; absent: not supported
    std::vector<type_row> types;
    int32_t gettypeinfo_rc = 0;
    int32_t fail_bind_column = 0;         // a column number whose bind fails
    int32_t fail_fetch_at = -1;           // the 0-based fetch that fails
    int32_t close_rc = 0;                 // SQLFreeStmt(SQL_CLOSE)
    int32_t engine_edition = 0;           // du_gssv's answer
};

// A data source of the given DBMS: what its driver answers to the
// identification (names, versions, the usual values), and a small type list.
// Information types can be changed or removed afterwards.
dbms_script source(const std::string& dbms_name, const std::string& dbms_version, const std::string& driver_name,
                   const std::string& dsn = "scripted_dsn");

// Binds the script (kept by value) in place of the odbc_vector; unbind
// gives the group back. Calls are recorded from bind on.
void bind(const dbms_script& script);
void unbind();
dbms_script& current();

// "SQLGetInfo 17", "SQLGetFunctions 59", "SQLGetTypeInfo", "SQLBindCol 1",
// "SQLFetch", "SQLFreeStmt 0", "SQLSetConnectAttr 102=1", "du_gssv".
std::vector<std::string> calls_take();

// The diagnostic a failing scripted call leaves.
inline constexpr int32_t SCRIPTED_NATIVE_ERROR = 4711;
inline constexpr const char* SCRIPTED_SQLSTATE = "HY000";
inline constexpr const char* SCRIPTED_MESSAGE = "[scripted] call failed";

}  // namespace scripted
