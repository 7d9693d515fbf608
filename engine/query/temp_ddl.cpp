// dutmpddl: the head and the tail DRAVELLO puts around a DB2 create-as
// query, and the mark that has the end of output fill the table; dukeepcmt:
// whether pass-through SQL keeps its comments.
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/direct_exec.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/output_create.h"
#include "engine/query/tablespace_name.h"

namespace {

constexpr int DVL_TEMP_TABLES = 30;

// Appends as much of the piece as the text area still holds.
void put(temp_ddl_record* ddl, const std::string& piece) {
    const int32_t room = TEMP_DDL_TEXT_BYTES - ddl->length;
    const int32_t n = static_cast<int32_t>(piece.size()) < room ? static_cast<int32_t>(piece.size()) : room;
    if (n <= 0) return;
    std::memcpy(ddl->text + ddl->length, piece.data(), static_cast<size_t>(n));
    ddl->length += n;
}

}  // namespace

int32_t dutmpddl(temp_ddl_request* request, temp_ddl_record* ddl) {
    conn_block* conn = request->conn;
    auto* record = static_cast<dbconstr*>(conn->pdbconstr);
    const uint32_t type = record && record->dbms_info ? record->dbms_info->dbms_type : 0;
    const bool temp_tables = dravello_is(dravello_entry_at(&conn->libname_opts, DVL_TEMP_TABLES), "YES");
    const uint32_t flags = record ? record->flags : 0;
    ddl->length = 0;
    // Both parts asked at once come out one after the other.
    if ((ddl->request & TEMP_DDL_HEAD) && (type & DBMS_DB2)) put(ddl, temp_tables ? "DECLARE GLOBAL TEMPORARY" : "CREATE");
    if (ddl->request & TEMP_DDL_TAIL) {
        if (temp_tables) {
            if (flags & CONN_DB2_BELOW_11) put(ddl, " ) DEFINITION ONLY ON COMMIT PRESERVE ROWS NOT LOGGED ");
            else if (flags & CONN_DB2_11_OR_ABOVE) put(ddl, " ) WITH DATA ON COMMIT PRESERVE ROWS NOT LOGGED ");
        } else {
            if (flags & CONN_DB2_BELOW_11) put(ddl, " ) DEFINITION ONLY ");
            else if (flags & CONN_DB2_11_OR_ABOVE) put(ddl, " ) WITH DATA ");
            const optentry* in = option_entry(&conn->libname_opts, LIB_IN);
            if ((type & DBMS_DB2) && in && in->present && in->value && in->value->dbms_copy.text) {
                // The table space as names written by the identifier writer;
                // one that does not fit whole is left out, never cut.
                const counted_text& space = in->value->dbms_copy;
                char text[TEMP_DDL_TEXT_BYTES];
                sql_buffer names{text, 0, TEMP_DDL_TEXT_BYTES, nullptr};
                const int32_t rc = append_tablespace(conn, &conn->libname_opts, nullptr,
                                                     {space.text, static_cast<size_t>(space.length)}, &names, 0);
                if (rc != 0) return rc;
                if (ddl->length + 3 + names.length <= TEMP_DDL_TEXT_BYTES) {
                    put(ddl, "IN ");
                    put(ddl, std::string(names.text, static_cast<size_t>(names.length)));
                }
            }
        }
        if (record) {
            record->flags |= CONN_CREATE_AS_PENDING;
            std::memset(record->create_as_name, 0, sizeof record->create_as_name);
            std::memcpy(record->create_as_name, ddl->table_name, strnlen(ddl->table_name, sizeof record->create_as_name - 1));
        }
    }
    return 0;
}

int32_t dukeepcmt(conn_block* conn, passthru_record* record) {
    if (option_is_word(option_entry(&conn->libname_opts, LIB_PRESERVE_COMMENTS), "YES"))
        record->flags |= PASSTHRU_KEEP_COMMENTS;
    return 0;
}
