// DRAVELLO, the host's generic relational engine: the engine record it
// shares with the driver (the dbms_vector), the records it hands to driver
// operations, and its services. Fixed positions carry static_asserts; the
// positions of DRAVELLO's own cells are its choice, fixed here once.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/option_records.h"
#include "host/host_objects.h"

inline constexpr int DBMS_VECTOR_SLOTS = 797;

struct dbms_vector {
    alignas(8) unsigned char bytes[DBMS_VECTOR_SLOTS * 8];

    void* slot(int n) const {
        void* p;
        std::memcpy(&p, bytes + 8 * n, sizeof p);
        return p;
    }
    void set_slot(int n, const void* p) { std::memcpy(bytes + 8 * n, &p, sizeof p); }
    template <typename Fn>
    Fn op(int n) const {
        return reinterpret_cast<Fn>(slot(n));
    }
    void* slot_address(int n) { return bytes + 8 * n; }
    int32_t word32(size_t at) const {
        int32_t v;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
    void set_word32(size_t at, int32_t v) { std::memcpy(bytes + at, &v, sizeof v); }
    void or_word32(size_t at, uint32_t bits) { set_word32(at, static_cast<int32_t>(static_cast<uint32_t>(word32(at)) | bits)); }
};
static_assert(sizeof(dbms_vector) == 6376);

// Data cells at fixed positions.
inline constexpr int SLOT_ENG_PRIVATE = 1;            // the engine_ctx
inline constexpr int SLOT_ENG_ODBC_ENGINE_NAME = 2;   // "TELLURAX", no terminator
inline constexpr int SLOT_ENGINE_INTERFACE = 6;       // DRAVELLO's host-facing operations
inline constexpr int SLOT_ENG_LIMITS = 200;
inline constexpr int SLOT_ENG_RESERVED_201 = 201;
inline constexpr int SLOT_ENG_RESERVED_202 = 202;
inline constexpr int SLOT_ENG_POOL = 203;
inline constexpr int SLOT_ENG_MODULE = 655;
inline constexpr size_t BYTE_ENGINE_CODE = 0;          // "ESVR"
inline constexpr size_t BYTE_ENGINE_NAME = 28;         // "SQLSVR" blank-padded to 16, NUL at 34
inline constexpr size_t BYTE_ENGINE_NAME_LENGTH = 44;
inline constexpr size_t BYTE_SECOND_FLAGS = 2708;
inline constexpr size_t BYTE_ENG_FLAGS = 5248;
inline constexpr size_t BYTE_STMT_LOG_SEQ = 5320;
// The statement-log counter is advanced from the host's read threads too.
inline std::atomic_ref<int32_t> stmt_log_counter(dbms_vector* vector) {
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(vector->bytes + BYTE_STMT_LOG_SEQ));
}
inline constexpr uint32_t ENG_FLAG_HOLD_CONN_LOCK = 0x8;
inline constexpr uint32_t ENG_FLAG_NO_ODBC_LAYER = 0x800;
inline constexpr uint32_t SECOND_FLAG_REGISTERED = 0x2;

// DRAVELLO's own data cells (positions of its choice, clear of the fixed
// cells and of the driver's slots).
inline constexpr int SLOT_ENG_CONNECTION_TABLE = 700;
inline constexpr int SLOT_ENG_CONNECTION_COUNT = 701;
inline constexpr int SLOT_ENG_LOCK = 702;               // 16 bytes: slots 702 and 703
inline constexpr int SLOT_ENG_SQLBUF_DEFAULT_SIZE = 704;
inline constexpr int SLOT_ENG_DBMS_ENCODING = 705;
inline constexpr int SLOT_ENG_DIGIT_CHARS = 706;        // 16 bytes: slots 706 and 707
inline constexpr int SLOT_ENG_TIME_FORMAT = 708;
inline constexpr int SLOT_ENG_FLAG_BYTE = 709;
inline constexpr int SLOT_ENG_KEYWORDS = 710;           // pointer to DRAVELLO's keyword pieces
// The stand-in's own cells: how often the call hooks ran (64-bit counts).
inline constexpr int SLOT_STANDIN_CALL_BEGIN_COUNT = 711;
inline constexpr int SLOT_STANDIN_CALL_END_COUNT = 712;
// The open tables of each connection: ENG_CONNECTION_TABLE_ENTRIES
// eng_open_tables records, indexed by connection number.
inline constexpr int SLOT_ENG_OPEN_TABLES = 713;
// How often eng_cursors_closed was told that a transaction end closed cursors (64-bit count).
inline constexpr int SLOT_STANDIN_CURSORS_CLOSED_COUNT = 719;
// The connection table: ENG_CONNECTION_TABLE_ENTRIES conn_block pointers,
// indexed by connection number.
inline constexpr int ENG_CONNECTION_TABLE_ENTRIES = 64;

struct stmt_ctx;
// The stmt_ctx records of one connection's open tables.
struct eng_open_tables {
    int32_t count;
    stmt_ctx** list;
};
static_assert(sizeof(eng_open_tables) == 16);
inline eng_open_tables* eng_open_tables_of(const dbms_vector* vector, int32_t connection_number) {
    auto* all = static_cast<eng_open_tables*>(vector->slot(SLOT_ENG_OPEN_TABLES));
    if (!all || connection_number < 0 || connection_number >= ENG_CONNECTION_TABLE_ENTRIES) return nullptr;
    return all + connection_number;
}

// The encoding number of SQL text sent to the data source, kept in the low
// 32-bit word of its cell.
inline int32_t eng_dbms_encoding(const dbms_vector* vector) {
    return vector->word32(8 * static_cast<size_t>(SLOT_ENG_DBMS_ENCODING));
}
// The digit table: [1] minus sign, [2] fill character, [3..12] the digits 0 to 9.
inline const char* eng_digit_chars(const dbms_vector* vector) {
    return reinterpret_cast<const char*>(vector->bytes + 8 * static_cast<size_t>(SLOT_ENG_DIGIT_CHARS));
}
// The host format handle of the time format, in the low 32-bit word of its cell.
inline int32_t eng_time_format(const dbms_vector* vector) {
    return vector->word32(8 * static_cast<size_t>(SLOT_ENG_TIME_FORMAT));
}

// DRAVELLO's services, by slot.
inline constexpr int SLOT_ENG_SQLBUF_INIT = 207;
inline constexpr int SLOT_ENG_SQLBUF_APPEND = 208;
inline constexpr int SLOT_ENG_SQLBUF_RESET = 211;
inline constexpr int SLOT_ENG_SQLBUF_FREE = 212;
inline constexpr int SLOT_ENG_PARSE_OPTIONS = 213;
inline constexpr int SLOT_ENG_SQL_HOOK = 223;
inline constexpr int SLOT_ENG_DBMS_INIT = 228;
inline constexpr int SLOT_ENG_FORMAT_ERROR = 231;
inline constexpr int SLOT_ENG_SETUP = 232;
inline constexpr int SLOT_ENG_PROMPT_SHOW = 248;
inline constexpr int SLOT_ENG_PROMPT_READ = 249;
inline constexpr int SLOT_ENG_PROMPT_FIELD = 250;
inline constexpr int SLOT_ENG_CURSORS_CLOSED = 252;
inline constexpr int SLOT_ENG_TABLE_HOOK = 255;
inline constexpr int SLOT_ENG_BUILD_STMT = 256;
inline constexpr int SLOT_ENG_TERM = 258;
inline constexpr int SLOT_ENG_DBMS_CALL_BEGIN = 261;
inline constexpr int SLOT_ENG_DBMS_CALL_END = 262;
inline constexpr int SLOT_ENG_FNLIST_OPEN = 266;
inline constexpr int SLOT_ENG_FNLIST_READ = 267;
inline constexpr int SLOT_ENG_PARSE_SQL_FUNCTIONS = 269;
inline constexpr int SLOT_ENG_INFO_DEFAULT = 270;
inline constexpr int SLOT_ENG_INFO_TEXT = 278;
inline constexpr int SLOT_ENG_CONNECT_STRING = 622;
// DRAVELLO's services the read and write roads call that have no fixed
// slot; their places are DRAVELLO's choice, clear of the driver's slots.
inline constexpr int SLOT_ENG_TABLE_STMT = 720;
inline constexpr int SLOT_ENG_BUILD_READ_STMT = 721;
inline constexpr int SLOT_ENG_CLOSE_ERROR = 722;
inline constexpr int SLOT_ENG_ERROR_HOOK = 723;
inline constexpr int SLOT_ENG_CTX_NEW = 724;
inline constexpr int SLOT_ENG_CTX_PREPARE = 725;
inline constexpr int SLOT_ENG_CTX_DESCRIBE = 726;
inline constexpr int SLOT_ENG_CTX_CLOSE = 727;
inline constexpr int SLOT_ENG_CTX_RELEASE = 728;
inline constexpr int SLOT_ENG_CTX_FREE = 729;
inline constexpr int SLOT_ENG_APPEND_CREATE_OPTS = 730;
inline constexpr int SLOT_ENG_SET_COLUMN_FORMAT = 731;
inline constexpr int SLOT_ENG_SET_OPTION_TEXT = 732;
inline constexpr int SLOT_ENG_EXPR_COLUMN = 733;
inline constexpr int SLOT_ENG_EXPR_PUT = 734;
inline constexpr int SLOT_ENG_TRANSCODE_VALUE = 735;
inline constexpr int SLOT_ENG_UNIQUE_NUMBER = 736;
inline constexpr int SLOT_ENG_WORK_DIR = 737;
inline constexpr int SLOT_ENG_NUMBER_TO_TEXT = 738;
inline constexpr int SLOT_ENG_CHAR_LENGTH = 739;
struct stmt_ctx;
struct table_column;
struct sql_buffer;
struct dbms_error_block;
using eng_table_stmt_fn = int32_t (*)(sql_buffer* buf, const char* table, int32_t length);
// Select list and FROM, the table reference through the driver's duqualtbl
// (slot 552), then WHERE and ORDER BY; an all-columns read starts exactly
// "SELECT * FROM ".
using eng_build_read_stmt_fn = int32_t (*)(dbms_vector* vector, sql_buffer* buf, stmt_ctx* ctx, void* state);
using eng_close_error_fn = void (*)(dbms_vector* vector, void* error_report, dbms_error_block* block, int32_t status);
// Re-derives the format attributes after the driver stored the format name,
// its length, width and decimals.
using eng_set_column_format_fn = void (*)(table_column* column);
// Transcodes a value of the column into the destination (which may be the
// source itself): 0, or 0x803FE807 when it was cut at a character boundary
// to fit; any other status is a failure.
struct host_transcoder;
using eng_transcode_value_fn = int32_t (*)(stmt_ctx* ctx, table_column* column, int32_t zero, host_transcoder* tc,
                                           const void* source, int32_t source_length, void* destination,
                                           int32_t capacity, int32_t* result_length);

// DRAVELLO's SQL keyword pieces (SLOT_ENG_KEYWORDS points at them), each a
// text in the DBMS encoding with its length.
struct eng_keyword {
    char text[16];
    int32_t length;
};
struct eng_keyword_pieces {
    eng_keyword select, from, where, is, not_, null, desc, blank, or_, and_, lparen, rparen, equals, quote,
        not_equal, dquote, comma, delete_, insert_into, values, create, drop, table, for_, update, set, rename, to;
};
inline const eng_keyword_pieces* eng_keywords(const dbms_vector* vector) {
    return static_cast<const eng_keyword_pieces*>(vector->slot(SLOT_ENG_KEYWORDS));
}
using eng_sql_hook_fn = int32_t (*)(struct stmt_ctx* ctx, struct sql_buffer* sql, void* argument, int64_t count);
using eng_cursors_closed_fn = int32_t (*)(struct stmt_ctx* ctx, int32_t rollback_behavior);
// A failed flush of pending inserts: the host may replace *status; the
// output stops while it stays negative.
using eng_error_hook_fn = int32_t (*)(struct stmt_ctx* ctx, int32_t* status);
// A second statement context on the table an open names.
using eng_ctx_new_fn = int32_t (*)(struct stmt_ctx** out, struct dbms_vector* vector, struct host_pool* pool);
using eng_ctx_op_fn = int32_t (*)(struct stmt_ctx* ctx);  // prepare, close, release, free
using eng_ctx_describe_fn = int32_t (*)(struct stmt_ctx* ctx, int32_t what);

// The engine's limits record, handed to the host with the vector.
struct dbms_limits {
    int16_t word[44];
};
static_assert(sizeof(dbms_limits) == 88);

// The host's request to register an engine (second argument of register_engine).
struct engine_load_request {
    void* engine_interface;  // out: address of slot 6 of the vector
    dbms_limits* limits;     // out
    dbms_vector* vector;     // out
    int32_t* status;         // in: -1 = do not load the ODBC layer; out: the status
};
static_assert(offsetof(engine_load_request, engine_interface) == 0);
static_assert(offsetof(engine_load_request, limits) == 8);
static_assert(offsetof(engine_load_request, vector) == 16);
static_assert(offsetof(engine_load_request, status) == 24);
inline constexpr int32_t LOAD_WITHOUT_ODBC_LAYER = -1;

using register_engine_fn = int32_t (*)(void* unused, engine_load_request* request);
using dravello_entry_fn = int32_t (*)(dbms_vector* vector, int32_t arg);

// DRAVELLO's error block, inside the conn_block and the stmt_ctx.
inline constexpr int ERRBLOCK_DIAG_BYTES = 1024;  // 512 bytes narrow, 512 UTF-16 units wide
inline constexpr int ERRBLOCK_MSG_BYTES = 2048;
struct dbms_error_block {
    char diag_text[ERRBLOCK_DIAG_BYTES];  // where the diag_record head points
    int32_t diag_length;
    int32_t msg_length;
    char msg_text[ERRBLOCK_MSG_BYTES];  // what eng_format_error makes of the block
    int32_t native_error;
    char sqlstate[6];
    uint8_t connection_lost;  // nonzero: the failed call lost the connection (its SQLSTATE or the driver says so)
    uint8_t pad;
    int32_t kind;
};
// What DRAVELLO's error service adds to the message of a block whose call
// lost the connection.
inline constexpr char k_connection_lost_mark[] = " [the connection to the data source is lost]";
inline constexpr int32_t ERRKIND_CLEARED = 0;
inline constexpr int32_t ERRKIND_NODATA = 3;
inline constexpr int32_t ERRKIND_ODBC = 5;

// DRAVELLO's growable SQL text.
struct sql_buffer {
    char* text;
    int32_t length;
    int32_t capacity;
    host_pool* owner;  // null: a caller's fixed area that must not grow
};

// DRAVELLO's connection block, one per library connection.
struct conn_block {
    void* pdbconstr;  // the driver's connection record
    host_pool* pool;
    dbms_vector* vector;
    optpair libname_opts;
    int32_t connection_number;
    int32_t unique_connection;  // 1: not shared
    uint32_t flags;             // 0x10 asks for autocommit
    uint32_t usage;             // 16: pass-through connection
    int32_t prompt;
    int32_t reserved;
    void* func_map;
    dbms_error_block error;
    uint32_t other_flags;       // 0x1: utility calls turn autocommit on
    uint32_t identifier_flags;  // the connect sets CONN_IDENT_*
    int32_t reserved2;
    dbms_limits* limits;        // in the layout of dbms_limits; may be null
    const uint8_t* name_form;   // NAME_FORM_* of the library's requests; may be null
};
inline constexpr uint32_t CONN_FLAG_AUTOCOMMIT = 0x10;
inline constexpr uint32_t CONN_OTHER_UTILITY_AUTOCOMMIT = 0x1;
inline constexpr uint32_t CONN_USAGE_PASS_THROUGH = 16;  // the usage word of a pass-through connection

// One column of a table description, as DRAVELLO describes it. The fields
// the driver writes come first, in this order; DRAVELLO's own follow.
struct table_column {
    void* column_record;            // the driver's column_record
    int16_t format_width;
    int16_t format_decimals;
    int16_t informat_width;
    int16_t informat_decimals;
    uint32_t attributes;            // COLATTR_*
    int32_t value_offset;           // in the host row
    int32_t value_length;
    int32_t data_length;
    int16_t name_length;            // DRAVELLO's name of the column
    int16_t second_name_length;
    const char* name;
    const char* second_name;
    uint8_t host_kind;              // HOST_KIND_*
    int32_t area_offset;            // kind 6: offset of the value in the varying-value area
    int32_t varying_length_offset;  // where the row holds a varying value's length
    int32_t varying_max_length;
    int32_t extra_length_bytes;     // signed count of extra length bytes of a varying value
    char* format_name;              // 8 blank-padded characters
    char* informat_name;            // 8 blank-padded characters
    int16_t format_name_length;
    int16_t informat_name_length;
    int16_t number_class;           // 16 for the numeric SQL types
    uint8_t generic_type;
    int8_t varying_kind;            // size of a pointer-held value's length word; 0 none
    void* value_pointer;            // absolute address in the host row; null: row base + value_offset
    int32_t format_class;           // FORMAT_CLASS_*
    int32_t format_kind;            // 4: numeric w.d
    int32_t char_limit;
    int16_t buffer_length;
    uint32_t usage;                 // COLUSE_*
    int32_t invalid_value;          // set to 1 when a value was cut or not converted; never cleared
};
static_assert(offsetof(table_column, column_record) == 0);
static_assert(offsetof(table_column, format_width) == 8);
static_assert(offsetof(table_column, attributes) == 16);
static_assert(offsetof(table_column, value_offset) == 20);
static_assert(offsetof(table_column, name_length) == 32);
static_assert(offsetof(table_column, host_kind) == 56);
static_assert(offsetof(table_column, format_name) == 80);
static_assert(offsetof(table_column, value_pointer) == 104);
static_assert(offsetof(table_column, invalid_value) == 132);
static_assert(sizeof(table_column) == 136);
inline constexpr uint32_t COLATTR_NOT_NULL = 0x1;
inline constexpr uint32_t COLATTR_BINARY = 0x800;
inline constexpr uint32_t COLUSE_PASSDOWN = 0x4;
inline constexpr uint32_t COLUSE_VARYING = 0x40;
inline constexpr uint8_t HOST_KIND_NUMERIC = 1;    // an 8-byte double
inline constexpr uint8_t HOST_KIND_CHAR = 2;       // fixed-width text
inline constexpr uint8_t HOST_KIND_VARYING = 6;    // text pointer, 8 bytes further its i32 length
inline constexpr int32_t FORMAT_CLASS_DATE = 1;
inline constexpr int32_t FORMAT_CLASS_TIME = 2;
inline constexpr int32_t FORMAT_CLASS_DATETIME = 3;

// A pointer-held (varying) value in a host row: the text the row points at
// and its 32-bit length, at the column's length offset or else just after
// the pointer. A null text or a negative length reads as empty.
struct host_varying_value {
    const char* text;
    int32_t length;
};
inline host_varying_value host_varying_at(const table_column& t, const char* value, const char* host_row) {
    host_varying_value v{};
    std::memcpy(&v.text, value, sizeof v.text);
    const int32_t length_at = t.varying_length_offset ? t.varying_length_offset : t.value_offset + 8;
    std::memcpy(&v.length, host_row + length_at, sizeof v.length);
    if (!v.text || v.length < 0) v.length = 0;
    return v;
}

// DRAVELLO's description of a table: its columns and, when requested_count
// is nonzero, the 0-based numbers of the columns an open asks for.
struct table_desc {
    int32_t visible_count;
    int32_t described_count;  // visible_count, or one more for a hidden trailing column
    int32_t requested_count;  // 0: all
    int32_t* requested;
    uint8_t flags;            // TABLE_FLAG_*
    table_column* columns;
};
inline constexpr uint8_t TABLE_FLAG_NO_DESCRIBE_CLOSE = 0x10;  // the end of a describe closes nothing

// The host's record that a stmt_ctx links: flag 0x2 demands a stable read.
struct stmt_host_record {
    uint32_t flags;
};
inline constexpr uint32_t HOSTREC_STABLE_READ = 0x2;

// Open flags of a stmt_ctx.
inline constexpr uint32_t OPEN_INPUT = 0x1;
inline constexpr uint32_t OPEN_OUTPUT = 0x2;
inline constexpr uint32_t OPEN_UPDATE_ANY = 0x10000008;
inline constexpr uint32_t OPEN_STABLE_READ_A = 0x1000000;
inline constexpr uint32_t OPEN_STABLE_READ_B = 0x4000000;
inline constexpr uint32_t CONN_IDENT_MIXED = 0x4;  // identifiers case-sensitive or mixed
inline constexpr uint32_t CONN_IDENT_LOWER = 0x8;  // identifiers stored in lower case
inline constexpr int32_t CONN_PROMPT_SHOWN = 0x1;
inline constexpr int32_t CONN_PROMPT_FIRST = 0x2;

// Seconds of one kind of timed ODBC call: accumulated and latest.
struct timer_pair {
    double total;
    double last;
};
static_assert(sizeof(timer_pair) == 16);

// DRAVELLO's statement context, one per open table or statement.
struct stmt_ctx {
    void* state;  // the driver's stmt_state
    conn_block* conn;
    table_desc* table;
    optpair dataset_opts;
    host_pool* pool;
    int32_t statement_number;
    int32_t prepared_seq;
    dbms_error_block error;
    // Statement timers, written by the ODBC layer's timed calls and read by
    // DRAVELLO.
    int32_t timer_on;
    int32_t fetch_timer_off;
    int32_t timer_snapshots;
    uint64_t timer_start;  // host clock readings
    uint64_t timer_end;
    timer_pair fetch_timer;
    timer_pair insert_timer;
    timer_pair update_timer;
    timer_pair delete_timer;
    timer_pair prepare_timer;
    timer_pair execute_timer;
    timer_pair catalog_timer;
    timer_pair fine_fetch_timer;
    timer_pair fine_insert_timer;
    timer_pair fine_update_timer;
    timer_pair fine_delete_timer;
    uint32_t open_flags;           // OPEN_*
    table_desc* requested_table;   // the requested columns; null: use table
    const char* table_name;        // may be absent
    int32_t table_name_length;
    int64_t row_limit;             // -1: none
    stmt_host_record* host_record; // may be null
    uint32_t flags;   // STMT_FLAG_*
    sql_buffer sql;   // the statement text DRAVELLO builds
    // The fields below are the read and write roads'.
    uint32_t second_flags;          // CTX2_*
    uint32_t status;                // CTXSTAT_*
    uint8_t flag_byte;              // CTXBYTE_*
    char* column_names;             // DRAVELLO's names of the columns: text area
    int32_t* column_name_offsets;   // and an offset into it per column
    const char* dbms_table_name;    // the name the name writer puts into SQL
    int32_t dbms_table_name_length;
    void* table_name_slot;
    int64_t failed_rows;            // increased by the insert path
    void* error_report;             // handed to eng_close_error
    struct linked_table* linked;    // may be null
    int32_t not_found_probe;        // nonzero: a table-not-found SQLSTATE yields -12345
    int32_t host_row_length;
    void* host_row;
    void** varying_area;            // first word points at the varying-value area
    int32_t varying_area_size;
    void** current_row;             // set: the block read stores the current row's address here
    void* task;                     // the task context of host option look-ups
};
inline constexpr uint32_t STMT_FLAG_READ = 0x1;  // the statement reads the table
inline constexpr uint32_t STMT_FLAG_PASS_THROUGH = 0x2;  // its text is a pass-through query, read as it stands
// The linked table context of an open: the linked open's connection and a
// row-layout record whose running length grows by 4 per varying column.
struct row_layout {
    int32_t running_length;
};
struct linked_table {
    conn_block* conn;
    row_layout* layout;
};
// Open flags beside OPEN_*.
inline constexpr uint32_t OPEN_OUTPUT_OR_UPDATE = 0x1000000A;
inline constexpr uint32_t OPEN_KEEP_VARYING_AREA = 0x2000000;  // with OPEN_INPUT
// Second flag word of a stmt_ctx.
inline constexpr uint32_t CTX2_KEEP_READ_BUFFERS = 0x1;
inline constexpr uint32_t CTX2_REPREPARE_AT_OPEN = 0x4;
inline constexpr uint32_t CTX2_SKIP_LENGTH_SCAN = 0x20;
inline constexpr uint32_t CTX2_FAILURE_MARK = 0x40;
inline constexpr uint32_t CTX2_BIND_AFTER_PREPARE = 0x100;
inline constexpr uint32_t CTX2_TEMPORARY_TABLE = 0x100000;
// Status word of a stmt_ctx.
inline constexpr uint32_t CTXSTAT_INTERRUPTED = 0x20000;
inline constexpr uint32_t CTXSTAT_DISCARD_OUTPUT = 0x40001;
// Flag byte of a stmt_ctx.
inline constexpr uint8_t CTXBYTE_NO_AZURE_ROWS = 0x1;
inline constexpr uint8_t CTXBYTE_CHAR_AS_VARYING = 0x2;
static_assert(offsetof(stmt_ctx, fine_delete_timer) - offsetof(stmt_ctx, fetch_timer) == 10 * sizeof(timer_pair),
              "the eleven timer pairs lie in this order, one after the other");

// Message record of an option parse: bit 1 of the error word marks a rejected value.
struct option_msg_record {
    uint32_t error_word;
    int32_t reserved;
};
inline constexpr uint32_t OPTMSG_REJECTED = 0x2;

// DRAVELLO's record handed to the driver's parse operations, one option at a time.
struct option_parse_request {
    conn_block* conn;        // data-set level: the library's conn_block, or null
    int32_t context;         // LIBNAME level: 1 or another value
    int32_t option_index;    // entry just parsed into the driver table; -1 none
    int32_t result;          // cleared by the data-set parse
    int32_t entry_count;     // set by the driver
    optentry* table;         // set by the driver
    host_pool* pool;         // set by the driver
    option_msg_record* msg;
    // The option being parsed, as DRAVELLO's tokenizer found it.
    const char* name;
    int32_t name_length;
    int32_t value_length;
    const char* value;
    int32_t value_given;     // 0 for a bare name without "="
    int32_t reserved;
    dbms_vector* vector;     // the engine: its DBMS encoding takes the second copy
};

// DRAVELLO's service signatures.
using eng_sqlbuf_init_fn = int32_t (*)(host_pool* pool, sql_buffer* buf, int32_t capacity);
using eng_sqlbuf_append_fn = int32_t (*)(const char* text, int32_t length, sql_buffer* buf);
using eng_sqlbuf_reset_fn = int32_t (*)(sql_buffer* buf);
using eng_sqlbuf_free_fn = void (*)(sql_buffer* buf);
using eng_parse_options_fn = int32_t (*)(option_parse_request* request, host_pool* pool);
using eng_format_error_fn = int32_t (*)(dbms_vector* vector, dbms_error_block* block);
using eng_dbms_call_fn = int32_t (*)(int32_t kind, dbms_vector* vector, host_lock* lock);
using eng_dbms_init_fn = int32_t (*)(dbms_vector* vector);
using eng_setup_fn = int32_t (*)(dbms_vector* vector, int32_t size);
using eng_term_fn = int32_t (*)(dbms_vector* vector);

// The driver's parse and defaulting operations as DRAVELLO calls them.
using du_optparse_fn = int32_t (*)(option_parse_request* request, optpair* pair, dbms_vector* vector);
using du_optdflt_fn = int32_t (*)(optpair* pair);

// DRAVELLO's host-facing operations, reached through slot 6 (the engine
// interface handed to the host).
struct engine_interface_ops {
    // Parses LIBNAME option text into a new library's conn_block.
    int32_t (*library_options)(dbms_vector* vector, const char* text, int32_t length, int32_t context,
                               conn_block** out);
    // Parses data-set option text of a table of the library into a new stmt_ctx.
    int32_t (*dataset_options)(dbms_vector* vector, conn_block* library, const char* text, int32_t length,
                               stmt_ctx** out);
    void (*release_dataset)(dbms_vector* vector, stmt_ctx* ctx);
    void (*release_library)(dbms_vector* vector, conn_block* library);
    // Connects a library: a library that may share finds a connected one the
    // driver's dumatchconn (slot 589) accepts and uses it; otherwise it takes
    // the lowest free connection number, enters the connection table
    // (ENG_CONNECTION_TABLE_ENTRIES) and the connection count, and the
    // driver's duconnect (slot 521) runs. A failed connect leaves the table
    // and the count as they were.
    int32_t (*connect_library)(dbms_vector* vector, conn_block* library);
    // Disconnects it: a library that shares another's connection only lets
    // go of it; the last library of a connection runs the driver's
    // dudisconnect (slot 522) while the connection still counts (so the
    // engine's last connection sees a count of 1), then leaves the table and
    // the count. The library that holds a connection others share cannot
    // disconnect before them (HOST_EREFUSED); releasing a connected library
    // disconnects it first.
    int32_t (*disconnect_library)(dbms_vector* vector, conn_block* library);
    // Opens a table of a connected library for input, as the host's read
    // road drives the driver: duopen, dubldsel, duprep, duudesc,
    // dualloccols, dudesc, dumaptypes, dudesct; for a column subset the
    // read statement is written and prepared again for the requested
    // columns; then the host row is laid out, dugbfie and dugeti. A
    // describe-only request ends after dudesct. On failure *out stays null,
    // the open is closed and the driver's status is returned (its message
    // texts set).
    int32_t (*open_table)(dbms_vector* vector, conn_block* library, const struct read_request* request,
                          struct table_cursor** out);
    // The next row into the cursor's host row (duget): 0 or a warning with a
    // row, X_WEOF after the last, or the failure.
    int32_t (*next_row)(dbms_vector* vector, struct table_cursor* cursor);
    // dugett when the cursor is open, dufreebuf, duclose; releases the
    // cursor. The first failure is returned; the cursor is gone in any case.
    int32_t (*close_table)(dbms_vector* vector, struct table_cursor* cursor);
    // The write road. Each operation opens the table on the library (the
    // driver's duopen), runs the driver's operations for it and closes it
    // (duclose); the statuses are the driver's, with its substitution texts.
    // A pass-through statement, through the driver's duexec.
    int32_t (*pass_through)(dbms_vector* vector, conn_block* library, const char* statement, int32_t length);
    // 0 when the table exists, -12345 when it does not, else a failure.
    int32_t (*table_exists)(dbms_vector* vector, conn_block* library, const char* table, int32_t length);
    int32_t (*drop_table)(dbms_vector* vector, conn_block* library, const char* table, int32_t length);
    int32_t (*rename_table)(dbms_vector* vector, conn_block* library, const char* old_name, int32_t old_length,
                            const char* new_name, int32_t new_length);
    // An output open of a new table: the existence probe first (an existing
    // table is refused with HOST_EREFUSED unless the request asks to replace
    // it), then the host's columns go to the driver's duoutcols and duoload
    // creates the table. A replaced table stays as it is while the rows go
    // into a table of a new, unique name (the open's table name). The open
    // stays for its rows until output_close, which closes it (duclose
    // commits, or rolls back when the host marked the open
    // CTXSTAT_DISCARD_OUTPUT) and releases it; after a replace's commit the
    // old table is dropped and the new one renamed to its name, SIGINT and
    // SIGTERM held meanwhile; a replace that fails or is discarded drops the
    // new table and leaves the old one as it was. output_end tells what
    // became of the tables.
    int32_t (*output_open)(dbms_vector* vector, conn_block* library, const struct output_table_spec* spec,
                           stmt_ctx** out);
    int32_t (*output_close)(dbms_vector* vector, stmt_ctx* ctx);
    // One row of an output open: the host has written its values into the
    // open's host row (ctx->host_row, one address for the whole open; a
    // varying value as its text pointer with the i32 length 8 bytes on) and
    // the driver's duins takes it.
    int32_t (*output_row)(dbms_vector* vector, stmt_ctx* ctx);
    // The update road: a table opened for update (every column, or with
    // READREQ_CHANGED_COLUMNS those its changes set or test; the road of
    // open_table with the cursor set up for changes by the driver's
    // setstop2), read with next_row, closed with close_table (duclose
    // commits; after a failed change it rolls back).
    int32_t (*update_open)(dbms_vector* vector, conn_block* library, const struct read_request* request,
                           struct table_cursor** out);
    // The row last read becomes new_row (a host row of the cursor's layout),
    // through the driver's duupd.
    int32_t (*update_row)(dbms_vector* vector, struct table_cursor* cursor, const void* new_row);
    // The row last read is removed, through the driver's dudel.
    int32_t (*delete_row)(dbms_vector* vector, struct table_cursor* cursor);
    // The host's threaded read of a table (host/threaded_read.h): the open
    // is partitioned by the driver and each partition read on a thread of
    // its own, every block handed to the request's sink; a read the driver
    // declines to partition is read unthreaded into the same sink. The
    // first failing thread's status is returned, its error in the result.
    int32_t (*threaded_read)(dbms_vector* vector, conn_block* library, const struct threaded_read_request* request,
                             struct threaded_read_result* result);
    // The catalog road: a library's table list (duqmem), a table's index
    // list (duqidx) or a key query (dugtkey) opened as a table and read
    // with next_row and close_table.
    int32_t (*open_catalog)(dbms_vector* vector, conn_block* library, const struct catalog_request* request,
                            struct table_cursor** out);
    // The keyed-read road: the table opened with the keyed WHERE clause of
    // the index's key columns (dufmidx, dudxset); each keyed_seek binds one
    // row of key values and opens the cursor (dugeti with the key record),
    // whose rows next_row then reads.
    int32_t (*keyed_open)(dbms_vector* vector, conn_block* library, const struct keyed_open_request* request,
                          struct table_cursor** out);
    int32_t (*keyed_seek)(dbms_vector* vector, struct table_cursor* cursor, const void* key_values);
    // The bulk-copy road: an output open (as output_open) on the library's
    // connection made for bulk copy (its connection record marked so, the
    // bulk-copy handle of host/bulk_copy.h handed over by a linked context
    // and DRAVELLO's data-set entry 1); its rows go with output_row and
    // bulk_copy_close ends the copy, closes the open and the connection is
    // an ordinary one again.
    int32_t (*bulk_copy_open)(dbms_vector* vector, conn_block* library, const struct output_table_spec* spec,
                              void* bulk_copy_handle, stmt_ctx** out);
    int32_t (*bulk_copy_close)(dbms_vector* vector, stmt_ctx* ctx);
    // Ends an open of output_open or bulk_copy_open as output_close or
    // bulk_copy_close do; *outcome (may be null) receives OUTPUT_*: what
    // became of the open's table and of the one it replaces.
    int32_t (*output_end)(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome);
    // table_exists and drop_table of a table named as with these data-set
    // options (SCHEMA and the like; null: none).
    int32_t (*table_exists_with)(dbms_vector* vector, conn_block* library, const char* table, int32_t length,
                                 const char* options, int32_t options_length);
    int32_t (*drop_table_with)(dbms_vector* vector, conn_block* library, const char* table, int32_t length,
                               const char* options, int32_t options_length);
    // output_end, also giving the rows the driver counted as not stored
    // while it closed (stmt_ctx failed_rows: rows a bulk load's data source
    // rejected within its allowance); *not_stored may be null.
    int32_t (*output_end_counted)(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome, int64_t* not_stored);
    // output_open (bulk_copy_handle null) or bulk_copy_open; after a failed
    // open *made (may be null) holds OPEN_MADE_TABLE when the open's own
    // CREATE made a table that is still there. Only such a table is the
    // caller's: one that appeared meanwhile is another session's.
    int32_t (*output_open_made)(dbms_vector* vector, conn_block* library, const struct output_table_spec* spec,
                                void* bulk_copy_handle, stmt_ctx** out, uint32_t* made);
};

// What the host asks of a read open.
struct read_request {
    const char* table;
    int32_t table_length;
    const char* dataset_options;        // may be null
    int32_t dataset_length;
    const char* const* columns;         // names of a column subset, in delivery order
    int32_t column_count;               // 0: every column
    uint32_t flags;                     // READREQ_*
    const char* where;                  // a host WHERE expression, or null
    int32_t where_length;
};
inline constexpr uint32_t READREQ_DESCRIBE_ONLY = 0x1;    // the road ends after the describe
inline constexpr uint32_t READREQ_VARYING = 0x2;          // character columns described as varying
inline constexpr uint32_t READREQ_NOT_FOUND_PROBE = 0x4;  // a missing table answers -12345
// The host reads each row where the driver points it (stmt_ctx current_row):
// a block read hands out its rows in place, without a copy.
inline constexpr uint32_t READREQ_ROW_ADDRESS = 0x8;
// The table text is a query of the host's pass-through facility: it is read
// as it stands (on a library whose conn_block usage is CONN_USAGE_PASS_THROUGH).
inline constexpr uint32_t READREQ_PASS_THROUGH = 0x10;
// The host tests every row against the WHERE expression; nothing of it goes down.
inline constexpr uint32_t READREQ_WHERE_HOST_ONLY = 0x20;
// The road ends before the cursor opens (no dugbfie, no dugeti): the
// host's threaded read reads the open on its own threads.
inline constexpr uint32_t READREQ_NO_CURSOR = 0x40;
// An update open reads only what its changes need: the requested columns
// (those it sets; every column whose name equals one but for case), the
// first column, those of the WHERE expression, and what the driver adds to
// name the rows. The open's description is then of those columns alone, in
// the table's order, every one of them delivered.
inline constexpr uint32_t READREQ_CHANGED_COLUMNS = 0x80;

// An open table of the host's read road.
struct table_cursor {
    stmt_ctx* ctx;          // its table_desc describes every column of the table (READREQ_CHANGED_COLUMNS: those read)
    const void* row;        // the host row: one address for the whole open
    int32_t row_length;
    int32_t column_count;   // the columns delivered: the requested ones, else all
    const int32_t* columns; // their 0-based numbers in ctx->table->columns, in order
    int64_t rows_read;
    uint32_t state;         // CURSOR_*
    // Where the values of the last row read lie (each at its value offset):
    // the host row, or with READREQ_ROW_ADDRESS the row the driver pointed at.
    const void* current_row;
    // The read's WHERE plan when it has one: each row is tested against it.
    const struct where_plan* where;
    struct keyed_state* keyed;  // DRAVELLO's records of a keyed open; null otherwise
};
inline constexpr uint32_t CURSOR_DESCRIBED = 0x1;
inline constexpr uint32_t CURSOR_OPEN = 0x2;      // dugeti succeeded, dugett not yet run
inline constexpr uint32_t CURSOR_NO_ROW = 0x4;    // the last read failed: no row is current
inline constexpr uint32_t CURSOR_CHANGE_FAILED = 0x8;  // an update or delete of the open failed

inline const engine_interface_ops* engine_ops_of(void* engine_interface) {
    return *static_cast<const engine_interface_ops* const*>(engine_interface);
}

// Driver operations that DRAVELLO (and the host) call, by slot.
inline constexpr int SLOT_DUSHUTDOWN = 8;
inline constexpr int SLOT_DULIBPAR = 517;
inline constexpr int SLOT_DUDSPAR = 518;
inline constexpr int SLOT_DUINIT = 519;
inline constexpr int SLOT_DUTERM = 520;
inline constexpr int SLOT_DULIBDFLT = 575;
inline constexpr int SLOT_DUDSDFLT = 576;

// DRAVELLO's statement services reached by the driver's small operations.
using eng_table_hook_fn = int32_t (*)(void* a, void* b, void* c, dbms_vector* vector);
using eng_build_stmt_fn = int32_t (*)(stmt_ctx* ctx, void* b, void* c, sql_buffer* buf);
struct info_answer;
using eng_info_text_fn = int32_t (*)(dbms_vector* vector, const char* text, info_answer* answer);
using eng_info_default_fn = int32_t (*)(info_answer* answer, void* request, dbms_vector* vector);
using eng_connect_string_fn = int32_t (*)(dbms_vector* vector, optpair* libname_opts, int32_t zero, char* block,
                                          int32_t capacity, int32_t* length);
inline constexpr int32_t ENG_NO_CONNECT_STRING = 2059;
inline constexpr int SLOT_DUCONNECT = 521;
inline constexpr int SLOT_DUDISCONNECT = 522;
inline constexpr int SLOT_DUMATCHCONN = 589;

// ---- the write road's records ---------------------------------------------

// One name of a rename request: the short form always, the long form when
// RENAME_LONG_FORM is set in flags. A rename takes the long form when the
// library's name_form byte has NAME_FORM_LONG.
inline constexpr int RENAME_SHORT_NAME_BYTES = 33;
struct rename_name {
    int16_t short_length;
    char short_text[RENAME_SHORT_NAME_BYTES];
    int16_t long_length;
    const char* long_text;
    uint8_t flags;
};
inline constexpr uint8_t RENAME_LONG_FORM = 0x1;
inline constexpr uint8_t NAME_FORM_LONG = 0x10;
struct rename_request {
    rename_name old_name;
    rename_name new_name;
};

// A node of DRAVELLO's per-column data-set lists (column types, column
// nullability, column date formats); the first node of a list entry sits in
// the first eight bytes of its value's parser area.
struct dravello_list_node {
    counted_text column;
    int32_t value_length;
    const char* value;
    int32_t type_length;
    const char* type_text;
    host_pool* type_owner;
    dravello_list_node* next;
};
inline const dravello_list_node* dravello_list_head(const optentry* entry) {
    if (!entry || !entry->value) return nullptr;
    const dravello_list_node* head;
    std::memcpy(&head, entry->value->parser_area, sizeof head);
    return head;
}

// DRAVELLO's table-creation text at a place of the CREATE TABLE statement.
inline constexpr int32_t CREATE_OPTS_BEFORE_CREATE = 0x8000;
inline constexpr int32_t CREATE_OPTS_BEFORE_TABLE = 0x2000;
inline constexpr int32_t CREATE_OPTS_AFTER_NAME = 0x4000;
inline constexpr int32_t CREATE_OPTS_AFTER_COLUMNS = 0x10000;
using eng_append_create_opts_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* buf, int32_t position);

// One host column of a table the host writes.
struct host_column_spec {
    const char* name;
    int16_t name_length;
    uint8_t host_kind;       // HOST_KIND_*
    int16_t width;           // format width; the value length of a character column
    int16_t decimals;        // format decimals
    const char* format;      // format name, or null
    int32_t format_class;    // 0, or FORMAT_CLASS_*
    int32_t varying_max;     // kind 6: the longest value
    uint32_t attributes;     // COLATTR_*
};
struct output_table_spec {
    const char* table;
    int32_t table_length;
    const char* dataset_options;  // data-set option text, may be null
    int32_t dataset_length;
    const host_column_spec* columns;
    int32_t column_count;
    int32_t replace;              // nonzero: an existing table is replaced at the close
};
// What became of an output open's tables (engine_interface_ops::output_end).
inline constexpr uint32_t OUTPUT_WORK_TABLE = 0x1;    // a replace: the rows go into a table of a new name
inline constexpr uint32_t OUTPUT_WITH_ROWS = 0x2;     // the CREATE is in the rows' transaction: no commit, no table
inline constexpr uint32_t OUTPUT_COMMITTED = 0x4;     // the close committed the rows
inline constexpr uint32_t OUTPUT_OLD_DROPPED = 0x8;   // the replaced table was dropped
inline constexpr uint32_t OUTPUT_RENAMED = 0x10;      // the new table took the replaced one's name
inline constexpr uint32_t OUTPUT_WORK_DROPPED = 0x20; // the new table of a failed replace is gone again
inline constexpr uint32_t OUTPUT_SWAP_UNKNOWN = 0x40; // the swap's commit failed: the name holds the old or the new table
inline constexpr uint32_t OUTPUT_OLD_GONE = 0x80;     // the replaced table was gone at the swap: the new one took its name
// What a failed output open left (engine_interface_ops::output_open_made).
inline constexpr uint32_t OPEN_MADE_TABLE = 0x1;  // its CREATE made the table, which is still there

// ---- DRAVELLO's keyed-access records ----------------------------------------

// One key part: the index it belongs to, the key column's name and column.
struct key_part {
    key_part* next;
    counted_text index_name;
    counted_text column_name;
    table_column* column;
};
struct key_list {
    int32_t count;
    key_part* first;
};
// DRAVELLO's index record: the key list of the chosen index.
struct index_record {
    key_list* keys;
};
// A keyed request; it is also the key record the cursor open receives, so
// it begins with the 16-bit key count (nonzero: run the keyed statement).
struct keyed_request {
    uint16_t key_count;
    uint16_t status;          // cleared after a successful keyed execute
    sql_buffer* where;        // receives the keyed WHERE clause
    const void* key_values;   // the key columns' host values, one after another
    index_record* index;
};
static_assert(offsetof(keyed_request, key_count) == 0);

// What the catalog road opens.
inline constexpr uint32_t CATALOG_TABLE_LIST = 1;
inline constexpr uint32_t CATALOG_INDEX_LIST = 2;
inline constexpr uint32_t CATALOG_KEY_QUERY = 3;
struct catalog_request {
    uint32_t kind;                 // CATALOG_*
    const char* table;             // the index list's table; may be null otherwise
    int32_t table_length;
    const char* dataset_options;   // may be null
    int32_t dataset_length;
    int32_t key_kind;              // CATALOG_KEY_QUERY: 1 primary keys, 2 foreign keys, 3 indexes, 4 statistics
    int32_t name_count;            // its names: catalog, schema, table, ...
    const char* const* names;
    const int32_t* name_lengths;
};
// A keyed open: the table, the index and its key columns by name. The key
// values of each seek are the host values of the key columns one after
// another, each its column's value length (a number 8 bytes, a character
// value its width, blank-padded).
struct keyed_open_request {
    read_request table;
    const char* index_name;        // may be null: ""
    int32_t index_length;
    const char* const* key_columns;
    int32_t key_count;
};
