// The engine driver loaded on the stand-in host for one zor command, with
// the libraries the command connects; everything is disconnected, released
// and shut down when the session ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/dravello.h"

// Prints "zor: <what>: <the status's message>" on standard error, with the
// data source's message and SQLSTATE the driver gave with it; answers 1.
int zor_report(const char* what, int32_t status);
// After a failed connect: a data source unixODBC does not know is named.
void zor_explain_connect_failure(const conn_block* library);
// After a failed open of a table whose name holds a dot: when no table has
// that name, a hint that the schema goes in SCHEMA=, not in the name.
void zor_hint_schema(const engine_interface_ops* ops, dbms_vector* vector, conn_block* library,
                     const std::string& table);

// True once a session's end failed (a commit the data source refused at
// the disconnect): the command fails, whatever it said before.
bool zor_session_end_failed();

class zor_session;
// After a failed open on a data source that folds unquoted names: when a
// table has exactly this name in another case, a hint that names
// KEEP_TABLE_NAMES=YES (the library's options are `libname`).
void zor_hint_table_case(zor_session& s, const std::string& libname, const std::string& table);
// The tables of exactly this name (with exact_case false, in any case) the
// library's table list holds, in the schemas the driver lists by default or,
// with every_schema, in each; -1 when the list cannot be asked.
int zor_tables_named(zor_session& s, conn_block* library, const std::string& table, bool exact_case,
                     bool every_schema);

class zor_session {
public:
    zor_session() = default;
    zor_session(const zor_session&) = delete;
    zor_session& operator=(const zor_session&) = delete;
    ~zor_session();

    // Starts the host, loads the engine and connects the first library
    // (usage: the conn_block's usage word, set before the connect). A
    // failure is reported and its status returned.
    int32_t start(const std::string& libname, uint32_t usage = 0);
    // Connects one more library on the same engine.
    int32_t add_library(const std::string& libname, conn_block** out);
    int32_t report(const char* what, int32_t rc) {
        zor_report(what, rc);
        return rc;
    }
    dbms_vector* vector() const { return request_.vector; }
    const engine_interface_ops* ops() const { return ops_; }
    conn_block* library() const { return libraries_.empty() ? nullptr : libraries_.front().block; }
    // The first of the host's warnings so far whose text holds `containing`,
    // taken out of those printed at the end; empty when there is none.
    std::string take_warning(const std::string& containing);

private:
    int32_t connect(const std::string& libname, uint32_t usage, conn_block** out);
    void take_warnings();

    struct library_entry {
        conn_block* block = nullptr;
        bool connected = false;
    };
    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    bool host_started_ = false;
    const engine_interface_ops* ops_ = nullptr;
    std::vector<library_entry> libraries_;
    std::vector<std::string> warnings_;  // taken from the host's log, printed at the end
};
