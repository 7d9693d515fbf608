// DRAVELLO's entry: fills its services and data cells into an engine's
// vector. The driver stores its own operations afterwards.
#include "platform/dravello/dravello_entry.h"
#include "platform/dravello/where_writer.h"
#include "platform/dravello/unique_number.h"
#include "platform/dravello/work_dir.h"

#include <cstring>

#include "host/encodings.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/engine_interface.h"
#include "platform/dravello/function_lists.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/prompt_services.h"
#include "platform/dravello/statement_services.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/write_road.h"
#include "platform/dravello/partition_clauses.h"
#include "platform/host/standin_services.h"

namespace {

// Turns a function into an untyped entry for the table; whoever reads the slot must cast it back
// to that function's own type.
#define SERVICE(fn) reinterpret_cast<const void*>(&fn)

// A slot number paired with the entry stored in it.
struct service_slot {
    int slot;
    const void* entry;
};

// constinit makes the table a constant built before any code runs. dravello_entry copies every
// pair into the vector.
constinit const service_slot k_services[] = {
    {SLOT_ENG_SQLBUF_INIT, SERVICE(eng_sqlbuf_init)},
    {SLOT_ENG_SQLBUF_APPEND, SERVICE(eng_sqlbuf_append)},
    {SLOT_ENG_SQLBUF_RESET, SERVICE(eng_sqlbuf_reset)},
    {SLOT_ENG_SQLBUF_FREE, SERVICE(eng_sqlbuf_free)},
    {SLOT_ENG_PARSE_OPTIONS, SERVICE(eng_parse_options)},
    {SLOT_ENG_DBMS_INIT, SERVICE(eng_dbms_init)},
    {SLOT_ENG_FORMAT_ERROR, SERVICE(eng_format_error)},
    {SLOT_ENG_TRANSCODE_VALUE, SERVICE(eng_transcode_value)},
    {SLOT_ENG_SETUP, SERVICE(eng_setup)},
    {SLOT_ENG_TERM, SERVICE(eng_term)},
    {SLOT_ENG_DBMS_CALL_BEGIN, SERVICE(eng_dbms_call_begin)},
    {SLOT_ENG_DBMS_CALL_END, SERVICE(eng_dbms_call_end)},
    {SLOT_ENG_FNLIST_OPEN, SERVICE(eng_fnlist_open)},
    {SLOT_ENG_FNLIST_READ, SERVICE(eng_fnlist_read)},
    {SLOT_ENG_PARSE_SQL_FUNCTIONS, SERVICE(eng_parse_sql_functions)},
    {SLOT_ENG_PROMPT_SHOW, SERVICE(eng_prompt_show)},
    {SLOT_ENG_PROMPT_READ, SERVICE(eng_prompt_read)},
    {SLOT_ENG_PROMPT_FIELD, SERVICE(eng_prompt_field)},
    {SLOT_ENG_BUILD_STMT, SERVICE(eng_build_stmt)},
    {SLOT_ENG_TABLE_HOOK, SERVICE(eng_table_hook)},
    {SLOT_ENG_SQL_HOOK, SERVICE(eng_sql_hook)},
    {SLOT_ENG_CURSORS_CLOSED, SERVICE(eng_cursors_closed)},
    {SLOT_ENG_INFO_TEXT, SERVICE(eng_info_text)},
    {SLOT_ENG_INFO_DEFAULT, SERVICE(eng_info_default)},
    {SLOT_ENG_CONNECT_STRING, SERVICE(eng_connect_string)},
    {SLOT_ENG_BUILD_READ_STMT, SERVICE(eng_build_read_stmt)},
    {SLOT_ENG_TABLE_STMT, SERVICE(eng_table_stmt)},
    {SLOT_ENG_CLOSE_ERROR, SERVICE(eng_close_error)},
    {SLOT_ENG_SET_COLUMN_FORMAT, SERVICE(eng_set_column_format)},
    {SLOT_ENG_APPEND_CREATE_OPTS, SERVICE(eng_append_create_opts)},
    {SLOT_ENG_EXPR_COLUMN, SERVICE(eng_expr_column)},
    {SLOT_ENG_EXPR_PUT, SERVICE(eng_expr_put)},
    {SLOT_ENG_SET_OPTION_TEXT, SERVICE(eng_set_option_text)},
    {SLOT_ENG_ERROR_HOOK, SERVICE(eng_error_hook)},
    {SLOT_ENG_CTX_NEW, SERVICE(eng_ctx_new)},
    {SLOT_ENG_CTX_PREPARE, SERVICE(eng_ctx_prepare)},
    {SLOT_ENG_CTX_DESCRIBE, SERVICE(eng_ctx_describe)},
    {SLOT_ENG_CTX_CLOSE, SERVICE(eng_ctx_close)},
    {SLOT_ENG_CTX_RELEASE, SERVICE(eng_ctx_release)},
    {SLOT_ENG_CTX_FREE, SERVICE(eng_ctx_free)},
};

#undef SERVICE

// The session encoding of the host's locale record, else UTF-8.
int32_t dbms_encoding(const host_vector* hv) { return hv->locale ? hv->locale->session_encoding : ENC_UTF8; }

// [1] minus sign, [2] fill character, [3..12] the digits 0 to 9. Every
// encoding of this host is ASCII-compatible, so these bytes are the same
// in each of them.
void put_digit_chars(dbms_vector* vector) {
    // All 16 bytes are cleared, so [0] and [13..15] stay zero; the loop puts '0' at [3] and '9' at
    // [12].
    auto* chars = static_cast<unsigned char*>(vector->slot_address(SLOT_ENG_DIGIT_CHARS));
    std::memset(chars, 0, 16);
    chars[1] = '-';
    chars[2] = ' ';
    for (int d = 0; d < 10; ++d) chars[3 + d] = static_cast<unsigned char>('0' + d);
}

}  // namespace

int32_t dravello_entry(dbms_vector* vector, int32_t /*arg*/) {
    // Without a host vector, a vector or its pool, the entry returns HOST_EBADARG and writes
    // nothing.
    const host_vector* hv = module_host();
    auto* pool = vector ? static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL)) : nullptr;
    if (!hv || !pool) return HOST_EBADARG;

    // The defaults go in before the table, so any slot the table names ends up holding the table's
    // entry.
    put_unprovided_services(vector);
    put_unprovided_road_services(vector);
    for (const service_slot& s : k_services) vector->set_slot(s.slot, s.entry);
    vector->set_slot(SLOT_ENG_UNIQUE_NUMBER, reinterpret_cast<const void*>(&eng_unique_number));
    vector->set_slot(SLOT_ENG_WORK_DIR, reinterpret_cast<const void*>(&eng_work_dir));
    vector->set_slot(SLOT_ENGINE_INTERFACE, &dravello_engine_interface);
    vector->set_slot(SLOT_ENG_KEYWORDS, eng_keyword_pieces_table());

    // The connection table is zeroed, so free entries are null, which is what connect_library
    // searches for. The count starts as a null slot, which reads as 0.
    void* table = pool_alloc(pool, ENG_CONNECTION_TABLE_ENTRIES * sizeof(conn_block*), POOL_ZERO);
    if (!table) return X_ENOMEM;
    vector->set_slot(SLOT_ENG_CONNECTION_TABLE, table);
    vector->set_slot(SLOT_ENG_CONNECTION_COUNT, nullptr);

    // The lock cell is written byte for byte as a free lock, so its first user finds it unlocked.
    const host_lock free_lock{HOST_LOCK_FREE, nullptr};
    std::memcpy(vector->slot_address(SLOT_ENG_LOCK), &free_lock, sizeof free_lock);

    vector->set_slot(SLOT_ENG_SQLBUF_DEFAULT_SIZE, nullptr);
    // Each 32-bit cell's slot is cleared first, so the bytes the word does not cover read as zero.
    vector->set_word32(8 * SLOT_ENG_SQLBUF_DEFAULT_SIZE, SQLBUF_DEFAULT_SIZE);
    vector->set_slot(SLOT_ENG_DBMS_ENCODING, nullptr);
    // The encoding comes from the host's locale record and falls back to UTF-8 when there is none.
    vector->set_word32(8 * SLOT_ENG_DBMS_ENCODING, dbms_encoding(hv));
    put_digit_chars(vector);
    // The time format the driver writes times through (a 32-bit host handle).
    int32_t time_format = 0;
    // If the format lookup fails, the entry returns that status, and the cells after it (the
    // counters and open tables) are left unset.
    int32_t rc = host_call<svc::format_handle>(hv, "TIME", 4, &time_format);
    if (rc != 0) return rc;
    vector->set_slot(SLOT_ENG_TIME_FORMAT, nullptr);
    vector->set_word32(8 * SLOT_ENG_TIME_FORMAT, time_format);
    // The hook and cursors-closed counters start at zero; count_call adds to them atomically,
    // since several threads may call at once.
    vector->set_slot(SLOT_STANDIN_CALL_BEGIN_COUNT, nullptr);
    vector->set_slot(SLOT_STANDIN_CALL_END_COUNT, nullptr);
    vector->set_slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT, nullptr);
    open_tables_start(vector);

    // The entry's result is the status the host returns for "dravello_entry", asked only after
    // every cell above has been set.
    return host_call<svc::standin_fault_status>(hv, "dravello_entry");
}
