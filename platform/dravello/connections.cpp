// The connection table and count of an engine, as DRAVELLO keeps them.
#include "platform/dravello/connections.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <map>

#include "host/status_codes.h"
#include "platform/dravello/option_parser.h"

namespace {

struct connection_use {
    conn_block* owner;  // the library whose conn_block holds the connection
};

// Library → the connection it uses. The owner's entry names itself; the
// count of users of a connection is the number of entries that name it.
std::map<const conn_block*, connection_use>& uses() {
    static std::map<const conn_block*, connection_use> map;
    return map;
}

conn_block** table_of(dbms_vector* vector) { return static_cast<conn_block**>(vector->slot(SLOT_ENG_CONNECTION_TABLE)); }

intptr_t count_of(dbms_vector* vector) { return reinterpret_cast<intptr_t>(vector->slot(SLOT_ENG_CONNECTION_COUNT)); }
void set_count(dbms_vector* vector, intptr_t n) { vector->set_slot(SLOT_ENG_CONNECTION_COUNT, reinterpret_cast<void*>(n)); }

int users_of(const conn_block* owner) {
    int n = 0;
    for (const auto& [library, use] : uses())
        if (use.owner == owner) ++n;
    return n;
}

bool same_entry(const optentry& a, const optentry& b) {
    if (a.given != b.given) return false;
    if (!a.given) return true;
    const counted_text* x = a.value ? &a.value->value : nullptr;
    const counted_text* y = b.value ? &b.value->value : nullptr;
    const int32_t xn = x && x->text ? x->length : 0, yn = y && y->text ? y->length : 0;
    if (xn != yn) return false;
    if (xn == 0) return true;
    // A private value (a password, a connect string) matches byte for byte.
    return a.value_type == OPTT_TEXT_PRIVATE ? std::memcmp(x->text, y->text, static_cast<size_t>(xn)) == 0
                                             : strncasecmp(x->text, y->text, static_cast<size_t>(xn)) == 0;
}

bool same_table_entries(const optentry* a, const optentry* b, int32_t count) {
    if (!a || !b) return a == b;
    for (int32_t n = 0; n < count; ++n)
        if (!same_entry(a[n], b[n])) return false;
    return true;
}

// Two libraries share a connection only when each gave the same options:
// the connection's session (its schema, its names' case and quoting, its
// autocommit) is the owner's, and a sharer would write where and how the
// owner's options say, not its own.
bool same_given_options(const optpair& a, const optpair& b) {
    return a.driver_count == b.driver_count && a.dravello_count == b.dravello_count &&
           same_table_entries(a.driver_table, b.driver_table, a.driver_count) &&
           same_table_entries(a.dravello_table, b.dravello_table, a.dravello_count);
}

// A connected library of this engine that the new one may share, or null.
conn_block* shareable(dbms_vector* vector, conn_block* library, int32_t* status) {
    *status = 0;
    if (library->unique_connection == 1) return nullptr;
    using match_fn = int32_t (*)(conn_block*, void**);
    const auto match = vector->op<match_fn>(SLOT_DUMATCHCONN);
    if (!match) return nullptr;
    conn_block** table = table_of(vector);
    for (int n = 0; n < ENG_CONNECTION_TABLE_ENTRIES; ++n) {
        conn_block* candidate = table[n];
        if (!candidate || candidate->unique_connection == 1 || !candidate->pdbconstr) continue;
        if (!same_given_options(library->libname_opts, candidate->libname_opts)) continue;
        void* record = candidate->pdbconstr;
        const int32_t rc = match(library, &record);
        if (rc == 1) return candidate;
        if (status_failed(rc)) {
            *status = rc;
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

conn_block* library_connection(const conn_block* library) {
    const auto it = uses().find(library);
    return it == uses().end() ? nullptr : it->second.owner;
}

int32_t connect_library(dbms_vector* vector, conn_block* library) {
    if (!vector || !library || !table_of(vector)) return HOST_EBADARG;
    if (uses().count(library)) return HOST_EREFUSED;  // already connected
    const auto connect = vector->op<int32_t (*)(conn_block*)>(SLOT_DUCONNECT);
    if (!connect) return X_ENOSUP;
    int32_t rc = 0;
    if (conn_block* owner = shareable(vector, library, &rc)) {
        uses()[library] = {owner};
        return 0;
    }
    if (rc != 0) return rc;
    conn_block** table = table_of(vector);
    int number = 0;
    while (number < ENG_CONNECTION_TABLE_ENTRIES && table[number]) ++number;
    if (number == ENG_CONNECTION_TABLE_ENTRIES) return HOST_EREFUSED;
    library->connection_number = number;
    table[number] = library;
    set_count(vector, count_of(vector) + 1);
    rc = connect(library);
    if (rc != 0) {
        table[number] = nullptr;
        set_count(vector, count_of(vector) - 1);
        return rc;
    }
    uses()[library] = {library};
    return 0;
}

int32_t disconnect_library(dbms_vector* vector, conn_block* library) {
    if (!vector || !library) return HOST_EBADARG;
    const auto it = uses().find(library);
    if (it == uses().end()) return HOST_EREFUSED;  // not connected
    conn_block* owner = it->second.owner;
    if (owner != library) {  // a sharer lets go
        uses().erase(it);
        return 0;
    }
    if (users_of(owner) > 1) return HOST_EREFUSED;  // others still use this connection
    uses().erase(it);
    const auto disconnect = vector->op<int32_t (*)(conn_block*)>(SLOT_DUDISCONNECT);
    const int32_t rc = disconnect ? disconnect(library) : X_ENOSUP;
    conn_block** table = table_of(vector);
    const int number = library->connection_number;
    if (number >= 0 && number < ENG_CONNECTION_TABLE_ENTRIES && table[number] == library) {
        table[number] = nullptr;
        set_count(vector, count_of(vector) - 1);
    }
    return rc;
}

bool connection_in_use(const conn_block* library) { return uses().count(library) != 0; }
