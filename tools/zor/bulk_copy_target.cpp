/*
 * Builds the ODBC connection string for a separate bulk-copy connection from a library's LIBNAME
 * options, and holds that connection for one command. A non-empty NOPROMPT= value is returned as
 * it stands. Otherwise DSN, UID and PWD pairs are built in a stack buffer, which is wiped once its
 * text is copied out. connect() builds the string, starts the bulk-copy service and connects; the
 * destructor disconnects only a handle that connect() obtained.
 */
#include "tools/zor/bulk_copy_target.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine/core/connect_text.h"
#include "records/option_names.h"
#include "platform/emulate/sqlserver_bulk_copy.h"

namespace {

// The value of a LIBNAME option of the library (empty when it has none).
std::string option_text(const conn_block* library, int entry) {
    const optpair& pair = library->libname_opts;
    // A library with no driver table, or an entry past its count, reads as an unset option instead
    // of indexing outside the table.
    if (!pair.driver_table || entry >= pair.driver_count) return {};
    const optentry& e = pair.driver_table[entry];
    // An option with no text or a zero or negative length counts as unset, so an empty DB= ends in
    // the no-data-source error.
    if (!e.present || !e.value || !e.value->value.text || e.value->value.length <= 0) return {};
    return std::string(e.value->value.text, static_cast<size_t>(e.value->value.length));
}

}  // namespace

std::string zor_bulk_copy_connect_string(const conn_block* library, std::string* error) {
    const std::string noprompt = option_text(library, LIB_NOPROMPT);
    if (!noprompt.empty()) return noprompt;
    const std::string dsn = option_text(library, LIB_DB);
    if (dsn.empty()) {
        *error = "the LIBNAME options name no data source (DB=) for the bulk-copy connection";
        return {};
    }
    const std::string uid = option_text(library, LIB_UID);
    std::string pwd = option_text(library, LIB_PWD);
    char buffer[CONN_TEXT_MAX + 1] = {};
    conn_text text{buffer, sizeof buffer, 0, false};
    conn_text_add_pair(&text, "DSN", dsn.data(), static_cast<int32_t>(dsn.size()));
    if (!uid.empty()) conn_text_add_pair(&text, "UID", uid.data(), static_cast<int32_t>(uid.size()));
    if (!pwd.empty()) conn_text_add_pair(&text, "PWD", pwd.data(), static_cast<int32_t>(pwd.size()));
    std::fill(pwd.begin(), pwd.end(), '\0');
    // A cut text may still hold the password, so the buffer is wiped before the error returns.
    if (text.cut) {
        std::fill(std::begin(buffer), std::end(buffer), '\0');
        *error = "the bulk-copy connection's connect string would not fit in 1,024 bytes";
        return {};
    }
    std::string out(buffer, static_cast<size_t>(text.length));
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return out;
}

zor_bulk_copy_loader::~zor_bulk_copy_loader() {
    if (loader_) emulate::bulk_copy_disconnect(loader_);
}

bool zor_bulk_copy_loader::connect(const char* command, const conn_block* library) {
    std::string error;
    const std::string connect_string = zor_bulk_copy_connect_string(library, &error);
    if (connect_string.empty()) {
        std::fprintf(stderr, "zor: %s: %s\n", command, error.c_str());
        return false;
    }
    emulate::serve_bulk_copy();
    loader_ = emulate::bulk_copy_connect(connect_string, &error);
    if (!loader_) {
        std::fprintf(stderr, "zor: %s: the bulk-copy connection cannot be made: %s\n", command, error.c_str());
        return false;
    }
    return true;
}
