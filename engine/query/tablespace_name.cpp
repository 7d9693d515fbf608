/*
 * Checks an IN= table space value and writes it into SQL. read_part splits the value into at most
 * two parts. append_tablespace refuses any other shape with a host message and writes nothing.
 * Otherwise it writes each accepted part through dbms_name_append, with a "." between parts.
 */
#include "engine/query/tablespace_name.h"

#include <string>

#include "engine/query/dbms_name_append.h"
#include "engine/query/name_rule.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

// quoted records that the part came from double quotes, so append_tablespace writes it with
// NAME_QUOTE.
struct name_part {
    std::string name;
    bool quoted = false;
};

// One part from `at`: a regular identifier, or a double-quoted name.
bool read_part(std::string_view value, size_t* at, name_part* out) {
    // In a quoted part a doubled quote becomes one: "a""b" reads as a"b, and at moves past the
    // closing quote. An empty quoted name ("") is refused.
    if (*at < value.size() && value[*at] == '"') {
        for (size_t i = *at + 1; i < value.size(); ++i) {
            if (value[i] != '"') {
                out->name += value[i];
                continue;
            }
            if (i + 1 < value.size() && value[i + 1] == '"') {
                out->name += '"';
                ++i;
                continue;
            }
            *at = i + 1;
            out->quoted = true;
            return !out->name.empty();
        }
        return false;  // not closed
    }
    // An unquoted part runs to the next '.' or the end of the value, and must pass
    // regular_identifier_shape.
    size_t end = *at;
    while (end < value.size() && value[end] != '.') ++end;
    out->name = std::string(value.substr(*at, end - *at));
    *at = end;
    return regular_identifier_shape(out->name);
}

}  // namespace

int32_t append_tablespace(conn_block* conn, const optpair* libname, const optpair* dataset, std::string_view value,
                          sql_buffer* sql, uint32_t open_flags) {
    name_part parts[2];
    int count = 0;
    size_t at = 0;
    bool ok = true;
    // After each part the value must end or go on with '.'. For example ts1.ts2 gives two parts. A
    // third part fails the count check, and "a"x fails because x is no '.'.
    while (ok) {
        ok = count < 2 && read_part(value, &at, &parts[count]);
        if (!ok) break;
        ++count;
        if (at == value.size()) break;
        ok = value[at] == '.';
        ++at;
    }
    if (!ok) {
        // The whole value becomes the message's substitution text.
        host_call<svc::set_msg_params>(module_host(), 1, value.data(), static_cast<int32_t>(value.size()));
        return DBU_TABLESPACE_REFUSED;
    }
    const auto append = conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    int32_t rc = 0;
    for (int i = 0; rc == 0 && i < count; ++i) {
        // The loop stops at the first failing append and returns that status.
        if (i > 0) rc = append(".", 1, sql);
        // No lock hints: the name is no table's.
        const uint32_t mode = NAME_CATALOG_PART | (parts[i].quoted ? NAME_QUOTE : 0);
        if (rc == 0)
            rc = dbms_name_append(conn, libname, dataset, parts[i].name.data(),
                                  static_cast<int32_t>(parts[i].name.size()), mode, sql, open_flags);
    }
    return rc;
}
