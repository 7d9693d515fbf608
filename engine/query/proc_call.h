// Stored-procedure calls of pass-through statements:
//   [{] [:rc =] CALL [[catalog.]schema.]procedure ( arguments ) [}]
// The parser turns each :name argument (a host macro variable) into a
// parameter marker, describes the procedure's parameters, binds one per
// marker and fills the inputs from the macro variables; after the execute
// the output parameters go back into their macro variables. A text the
// parser does not accept is left to the data source to judge.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

// Parameters for a procedure name without schema part, on SQL Server and DB2.
inline constexpr status_t DBU_PROC_NO_SCHEMA = status_of(0x80127854u);

// An input the call cannot take (a macro variable not set, or not of the
// parameter's kind); its substitution text names the variable and the value.
inline constexpr status_t DBU_PROC_PARAMETER = status_of(0x80127855u);

// The catalog lists several forms of the procedure that take the call's
// count of arguments; its substitution text names them.
inline constexpr status_t DBU_PROC_AMBIGUOUS = status_of(0x80127856u);

// The read statement's flag: the parameters of a call are bound.
inline constexpr uint32_t READ_PROC_PARAMS_BOUND = 0x2;

inline constexpr int32_t SP_MACRO_NAME_MAX = 32;
inline constexpr int32_t SP_NAME_PART_MAX = 128;
inline constexpr int32_t SP_NAME_FIELD = 386;

inline constexpr int32_t SP_KIND_UNDESCRIBED = 0;
inline constexpr int32_t SP_KIND_CHAR = 1;     // bound as SQL_C_CHAR
inline constexpr int32_t SP_KIND_NUMERIC = 2;  // a number: written back as one

// How a parameter's value travels. Every form but binary is bound as
// SQL_C_CHAR: a number as the macro variable's own text, which the data
// source reads as its client reads the literal; a date, time or datetime
// as its ISO text.
enum class sp_form : int16_t { text, number, date, time, timestamp, binary };

// Room for a number's text, in and out; a longer output is not read.
inline constexpr int32_t SP_NUMBER_TEXT_BYTES = 1024;
// Room for a date, time or datetime text.
inline constexpr int32_t SP_DATETIME_TEXT_BYTES = 64;
// Room for an output of a character or binary parameter without a length of
// its own (psqlODBC's text, a LONGTEXT): a longer one is cut, with a warning.
inline constexpr int32_t SP_UNBOUNDED_OUTPUT_BYTES = 65536;
// The longest type name kept for messages.
inline constexpr int32_t SP_TYPE_NAME_MAX = 64;

// One macro-variable parameter.
struct sp_param {
    int32_t kind;
    char macro_name[256];   // as written after the colon; not terminated
    int32_t macro_name_len;
    int32_t position;       // 0 the return value, else the 1-based argument number
    int16_t sql_type;
    int16_t param_type;     // 1 input, 2 input/output, 4 output, 5 return value
    int32_t column_size;
    int16_t decimal_digits;
    void* value;            // offset in the value buffer, then its address
    int64_t length;         // length/indicator of the binding
    int32_t buffer_size;    // bytes of the value in the value buffer
    sp_form form;
    bool bounded;           // a character or binary parameter of a length the procedure keeps
    int16_t fraction_digits;  // of a second, for a time or datetime
    char type_name[SP_TYPE_NAME_MAX + 1];  // TYPE_NAME of the procedure column
    bool output_double;     // the output was read into the buffer as a double (SQL_C_DOUBLE)
};

// The parameters of one call: the header, then room for `capacity` entries.
struct sp_param_list {
    int32_t count;
    void* values;           // the value buffer; null until the describe is complete
    sp_param* entries;
    int32_t capacity;
    int32_t values_size;
    int32_t arguments;      // the call's arguments, the return value apart
    // After the execute: the outputs were read into their buffers from the
    // call's row of outputs (drivers that answer a NULL output only there).
    bool outputs_from_row;
};

// 0 (the caller executes the text as it now stands; parameters are bound
// when the read statement's flag 0x2 is set), X_ENOMEM, DBU_PROC_NO_SCHEMA,
// DBU_PROC_PARAMETER or DBU_PROC_AMBIGUOUS (nothing is executed).
int32_t duStoredProc_parser(stmt_ctx* ctx, void* hstmt, char* text, int32_t length);
// At *cursor (a ":"): writes "?" over it, takes the macro name up to a
// blank, comma or ")" (searching up to and including end), blanks it out of
// the text and fills the entry; 0, or -1 with a trace line.
int32_t duStoredProc_setupParameter(char** cursor, const char* end, sp_param* entry, int32_t position,
                                    sp_param_list* list);
// Writes the output parameters back and releases the list: 0, or X_ENOMEM
// when the macro symbol table cannot be opened. An output the driver could
// not hand over whole is set as a NULL output is, with a warning naming it.
int32_t duStoredProcOutputParameters(stmt_ctx* ctx, void* hstmt);

// Whether the bound call has outputs whose NULL only their row answers
// (driver_facts.h): the results are then taken with proc_output_row_take.
bool proc_outputs_in_row(stmt_ctx* ctx);
// The current result set, when it may be the call's row of outputs (as many
// columns as the call has outputs): its row fetched into the outputs'
// buffers. Call it for each result set; the last one fetched stands.
void proc_output_row_take(stmt_ctx* ctx, void* hstmt, int16_t columns);

// After an execute of `text` failed with `sqlstate`: true when the text is
// the escape form {CALL ...} of a procedure that the driver runs as a
// query (it refuses a procedure so, 42809); its braces are then blanked
// and the caller executes it once more, as the plain CALL a procedure takes.
bool proc_call_again_plain(stmt_ctx* ctx, char* text, int32_t length, const char* sqlstate);

// Frees the value buffer and the list of the open (none: nothing).
void sp_params_free(stmt_ctx* ctx);
// After a call that failed: the handle's parameters reset and the list
// freed, without writing anything back.
void sp_params_release(stmt_ctx* ctx, void* hstmt);
