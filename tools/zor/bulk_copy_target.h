// zor write --bulk-copy: the ODBC connection string of the loader's own
// connection, made from the options of the library as it was connected.
#pragma once
#include <string>

#include "host/dravello.h"

// DB= (DSN=, DATASRC=), UID= (USER=) and PWD= (PASSWORD=) as ODBC keywords,
// each value by the connect string's brace rule (so a LIBNAME value cannot
// add keywords of its own), the password as the library holds it (given, or
// put in from ZOR_PASSWORD_FILE); NOPROMPT= as its own connection string.
// Empty with *error when no data source is named.
std::string zor_bulk_copy_connect_string(const conn_block* library, std::string* error);

namespace emulate {
struct bulk_copy_loader;
}

// The bulk-copy service's own connection to a library's data source, held
// for one command and disconnected at its end.
class zor_bulk_copy_loader {
public:
    zor_bulk_copy_loader() = default;
    zor_bulk_copy_loader(const zor_bulk_copy_loader&) = delete;
    zor_bulk_copy_loader& operator=(const zor_bulk_copy_loader&) = delete;
    ~zor_bulk_copy_loader();
    // Connects for `library` (the library's own options, its password from
    // ZOR_PASSWORD_FILE too); false when it cannot, said after "zor: COMMAND: ".
    bool connect(const char* command, const conn_block* library);
    void* handle() const { return loader_; }

private:
    emulate::bulk_copy_loader* loader_ = nullptr;
};
