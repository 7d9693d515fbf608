// get_dbms_info: the key of the source, the cache look-up, and for a new
// source the name, type word, versions, type table, values and functions.
#include "engine/core/dbms_identify.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <tuple>
#include <utility>

#include "engine/core/dbms_info_values.h"
#include "engine/core/dbms_rules.h"
#include "engine/core/dbms_type_table.h"
#include "engine/core/driver_facts.h"
#include "engine/core/identify_calls.h"
#include "engine/query/name_length_facts.h"
#include "host/status_codes.h"

namespace {

// Key parts are read into buffers wider than the record's key, so that
// long names are told apart by the key's digest rather than cut alike.
constexpr int32_t KEY_PART_BUFFER = 512;
constexpr int32_t READ_ONLY_BUFFER = 8;
constexpr int32_t VERSION_BUFFER = 128;

// Type-list columns and their buffers.
constexpr int32_t TYPE_NAME_BUFFER = 129;
constexpr int32_t LITERAL_BUFFER = 33;
constexpr int32_t CREATE_PARAMS_BUFFER = 128;

struct type_row_buffers {
    char type_name[TYPE_NAME_BUFFER];
    int16_t data_type;
    int32_t column_size;
    char literal_prefix[LITERAL_BUFFER];
    char literal_suffix[LITERAL_BUFFER];
    char create_params[CREATE_PARAMS_BUFFER];
    int16_t fixed_prec_scale;
    int16_t max_scale;
    int64_t type_name_ind, data_type_ind, column_size_ind, prefix_ind, suffix_ind, params_ind, fixed_ind, scale_ind;
};

struct bound_column {
    int32_t column;
    int32_t c_type;
    size_t target;
    int64_t length;
    size_t indicator;
};
#define KESTRION_COL(n, c_type, field, ind) \
    {n, c_type, offsetof(type_row_buffers, field), sizeof(type_row_buffers::field), offsetof(type_row_buffers, ind)}
constexpr bound_column k_type_columns[] = {
    KESTRION_COL(1, SQL_C_CHAR, type_name, type_name_ind),
    KESTRION_COL(2, SQL_C_SSHORT, data_type, data_type_ind),
    KESTRION_COL(3, SQL_C_SLONG, column_size, column_size_ind),
    KESTRION_COL(4, SQL_C_CHAR, literal_prefix, prefix_ind),
    KESTRION_COL(5, SQL_C_CHAR, literal_suffix, suffix_ind),
    KESTRION_COL(6, SQL_C_CHAR, create_params, params_ind),
    KESTRION_COL(11, SQL_C_SSHORT, fixed_prec_scale, fixed_ind),
    KESTRION_COL(15, SQL_C_SSHORT, max_scale, scale_ind),
};
#undef KESTRION_COL

enum class type_list { not_read, read, fetch_failed };

struct identification {
    conn_block* conn;
    dbconstr* dc;
    engine_ctx* ctx;
    diag_record diag;
};

void report_odbc_failure(identification& id) {
    id.conn->error.native_error = id.diag.native_error;
    std::memcpy(id.conn->error.sqlstate, id.diag.sqlstate, sizeof id.conn->error.sqlstate);
    id.conn->error.kind = ERRKIND_ODBC;
}

// The look-up key of the source. A source without a data-source name is
// known by its driver (or, for the desktop drivers, its DBMS name) together
// with its server, DBMS name and version, so that two servers behind one
// driver never share a record. *shareable is false when one of those could
// not be asked: such a source is identified anew by every connection.
int32_t read_key(identification& id, dbms_key* key, bool* shareable) {
    char dsn[KEY_PART_BUFFER];
    int32_t dsn_length = 0;
    int32_t rc = ask_info_text(id.conn, SQL_DATA_SOURCE_NAME, dsn, KEY_PART_BUFFER, &dsn_length, &id.diag);
    if (!odbc_ok(rc)) return rc;
    *shareable = true;
    if (dsn_length > 0) {
        key_from_dsn(key, dsn, dsn_length);
        return rc;
    }

    char driver[KEY_PART_BUFFER], dbms[KEY_PART_BUFFER], server[KEY_PART_BUFFER], version[KEY_PART_BUFFER];
    int32_t driver_length = 0, dbms_length = 0, server_length = 0, version_length = 0;
    rc = ask_info_text(id.conn, SQL_DRIVER_NAME, driver, KEY_PART_BUFFER, &driver_length, &id.diag);
    if (!odbc_ok(rc)) return rc;
    const bool desktop = is_desktop_driver(driver, driver_length);
    rc = ask_info_text(id.conn, SQL_DBMS_NAME, dbms, KEY_PART_BUFFER, &dbms_length, &id.diag);
    if (desktop && !odbc_ok(rc)) return rc;
    *shareable = odbc_ok(rc);
    rc = ask_info_text(id.conn, SQL_SERVER_NAME, server, KEY_PART_BUFFER, &server_length, &id.diag);
    *shareable = *shareable && odbc_ok(rc);
    rc = ask_info_text(id.conn, SQL_DBMS_VER, version, KEY_PART_BUFFER, &version_length, &id.diag);
    *shareable = *shareable && odbc_ok(rc);

    if (desktop)
        key_from_parts(key, dbms, dbms_length, server, server_length, dbms, dbms_length, version, version_length);
    else
        key_from_parts(key, driver, driver_length, server, server_length, dbms, dbms_length, version, version_length);
    return 0;
}

// Names, type word and versions of a new record.
void identify_dbms(identification& id, dbms_info* info) {
    char answer[VERSION_BUFFER];
    int32_t length = 0;
    if (odbc_ok(ask_info_text(id.conn, SQL_DATA_SOURCE_READ_ONLY, answer, READ_ONLY_BUFFER, &length, &id.diag)))
        std::memcpy(info->data_source_read_only, answer, READ_ONLY_BUFFER);
    else
        std::memcpy(info->data_source_read_only, "N", 2);

    ask_info_text(id.conn, SQL_DBMS_NAME, info->dbms_name, sizeof info->dbms_name, &length, &id.diag);
    info->dbms_name_length = static_cast<int16_t>(length);

    bool edition_query = false;
    info->dbms_type = dbms_type_of_name(info->dbms_name, db2_readonly_value(), &edition_query);
    // The engine edition tells Azure Synapse from the other SQL Server editions.
    if (edition_query && id.dc->hstmt_util) id_du_gssv(id.dc->hstmt_util, &info->dbms_type);

    ask_info_text(id.conn, SQL_DBMS_VER, answer, VERSION_BUFFER, &length, &id.diag);
    info->dbms_version = dbms_version_number(answer, length);

    ask_info_text(id.conn, SQL_DRIVER_NAME, info->driver_name, sizeof info->driver_name, &length, &id.diag);
    info->driver_name_length = static_cast<int16_t>(length);
    info->dbms_type |= driver_file_bits(info->driver_name);
    info->dbms_type |= narrow_only_value();
    // A driver without wide entry points takes statements and describes narrow.
    if (driver_has(info, driver_fact::no_wide_entry_points)) info->dbms_type |= DBMS_NARROW_ONLY;
    // A driver that describes numbers of some types as text, or types it
    // has no name for by a size of its own, tells them by their type names.
    if (driver_has(info, driver_fact::describes_number_types_as_text) ||
        driver_has(info, driver_fact::describes_unknown_types_by_modifier) ||
        driver_has(info, driver_fact::describes_other_types_as_text))
        info->dbms_type |= DBMS_TYPE_NAMES_READ;
    // A driver that cuts the names it describes has them made whole again.
    if (driver_has(info, driver_fact::describes_names_cut_at_period)) info->dbms_type |= DBMS_NAMES_MADE_WHOLE;
}

type_info_row row_of(const type_row_buffers& b) {
    auto text = [](const char* t, int64_t ind, int32_t cap) -> std::pair<const char*, int32_t> {
        if (ind == SQL_NULL_DATA) return {nullptr, 0};
        // A cut value (or one whose length is not known) counts what its buffer holds.
        const int32_t n = ind >= 0 && ind < cap ? static_cast<int32_t>(ind) : static_cast<int32_t>(strnlen(t, cap - 1));
        return {t, n};
    };
    type_info_row row{};
    std::tie(row.type_name, row.type_name_length) = text(b.type_name, b.type_name_ind, TYPE_NAME_BUFFER);
    row.data_type_null = b.data_type_ind == SQL_NULL_DATA;
    row.data_type = b.data_type;
    row.column_size_null = b.column_size_ind == SQL_NULL_DATA;
    row.column_size = row.column_size_null ? 0 : b.column_size;
    std::tie(row.literal_prefix, row.literal_prefix_length) = text(b.literal_prefix, b.prefix_ind, LITERAL_BUFFER);
    std::tie(row.literal_suffix, row.literal_suffix_length) = text(b.literal_suffix, b.suffix_ind, LITERAL_BUFFER);
    std::tie(row.create_params, row.create_params_length) = text(b.create_params, b.params_ind, CREATE_PARAMS_BUFFER);
    row.fixed_prec_scale = b.fixed_ind == SQL_NULL_DATA ? 0 : b.fixed_prec_scale;
    row.max_scale = b.scale_ind == SQL_NULL_DATA ? 0 : b.max_scale;
    return row;
}

// The type table from SQLGetTypeInfo on the utility statement. *bound
// tells whether columns may be bound to the buffers.
type_list read_type_list(identification& id, dbms_info* info, type_row_buffers* buffers, bool* bound) {
    void* hstmt = id.dc->hstmt_util;
    if (!odbc_ok(id_gettypeinfo(hstmt, SQL_ALL_TYPES, &id.diag))) return type_list::not_read;
    *bound = true;
    auto* base = reinterpret_cast<char*>(buffers);
    for (const bound_column& c : k_type_columns) {
        auto* indicator = reinterpret_cast<int64_t*>(base + c.indicator);
        if (!odbc_ok(id_bindcol(hstmt, c.column, c.c_type, base + c.target, c.length, indicator, &id.diag)))
            return type_list::not_read;
    }
    const bool reduce = id.ctx->db2_ts_reduce_scale == 1;
    for (;;) {
        std::memset(buffers, 0, sizeof *buffers);
        const int32_t rc = id_fetch(hstmt, &id.diag);
        if (rc == SQL_NO_DATA) break;
        if (!odbc_ok(rc)) return type_list::fetch_failed;
        add_type_row(info, row_of(*buffers), reduce);
    }
    const auto& piece = id.ctx->kw_timestamp;
    const int32_t piece_length = piece.length < 0 ? 0 : (piece.length < int32_t{sizeof piece.text} ? piece.length
                                                                                              : int32_t{sizeof piece.text});
    finish_type_table(info, reduce, piece.text, piece_length);
    return type_list::read;
}

// The statement no longer points at this frame's buffers once it returns.
void release_utility_statement(identification& id, bool bound) {
    id_freestmt(id.conn, id.dc->hstmt_util, SQL_CLOSE, nullptr);
    if (bound) id_freestmt(id.conn, id.dc->hstmt_util, SQL_UNBIND, nullptr);
}

}  // namespace

dbms_info* get_dbms_info(conn_block* conn) {
    if (!conn || !conn->pdbconstr || !conn->vector || !conn->vector->slot(SLOT_ENG_PRIVATE)) {
        if (conn) conn->error.native_error = HOST_EBADARG;
        return nullptr;
    }
    identification id{conn, static_cast<dbconstr*>(conn->pdbconstr),
                      static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)), diag_record{}};
    id.diag.msg_text = conn->error.diag_text;
    id.diag.msg_length = &conn->error.diag_length;

    id_setconnectattr(id.dc->hdbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_IS_INTEGER, &id.diag);

    dbms_key key{};
    bool shareable = false;
    if (!odbc_ok(read_key(id, &key, &shareable))) {
        report_odbc_failure(id);
        return nullptr;
    }
    if (shareable)
        if (dbms_info* cached = find_dbms_info(id.ctx, key)) return cached;

    dbms_info* info = new_dbms_info(conn);
    if (!info) return nullptr;
    identify_dbms(id, info);

    type_row_buffers buffers;
    bool bound = false;
    type_list types = type_list::not_read;
    if (id.dc->hstmt_util) types = read_type_list(id, info, &buffers, &bound);
    if (types == type_list::fetch_failed) {
        release_utility_statement(id, bound);
        report_odbc_failure(id);
        discard_dbms_info(conn, info);
        return nullptr;
    }

    ask_info_values(conn, info, &id.diag);
    keep_name_lengths_of_source(info);
    ask_function_bits(conn, info, &id.diag);
    ask_driver_versions(conn, info, &id.diag);

    if (id.dc->hstmt_util) {
        const int32_t rc = id_freestmt(conn, id.dc->hstmt_util, SQL_CLOSE, &id.diag);
        if (bound) id_freestmt(conn, id.dc->hstmt_util, SQL_UNBIND, nullptr);
        if (!odbc_ok(rc)) {
            report_odbc_failure(id);
            discard_dbms_info(conn, info);
            return nullptr;
        }
    }
    // Only a complete record is found by later connections.
    if (types == type_list::read && shareable) set_cache_key(info, key);
    id.dc->dbms_info = info;
    return info;
}
