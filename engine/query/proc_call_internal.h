// What the procedure-call parser's steps share: the call's records, the
// parsed name parts and the abandon path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/settings_call.h"
#include "engine/query/proc_call.h"

struct proc_name {
    char catalog[SP_NAME_PART_MAX + 1] = {};
    int32_t catalog_len = 0;
    char schema[SP_NAME_PART_MAX + 1] = {};
    int32_t schema_len = 0;
    char name[SP_NAME_PART_MAX + 1] = {};
    int32_t name_len = 0;
};

// Copies one name part: a part in double quotes loses them and keeps its
// case; any other follows the data source's identifier case.
void proc_name_part(const dbms_info* info, const char* part, int32_t length, char* out, int32_t* out_length);

// Releases the list and the handle's parameters, cursor and column bindings.
void proc_release(settings_call& c, void* hstmt);

// One parameter row of SQLProcedureColumns.
struct proc_column {
    std::string schema, procedure, type_name;
    int16_t column_type = 0, data_type = 0, decimal_digits = 0;
    int32_t column_size = 0, ordinal = 0;
};

// The parameter rows of the procedure's form that the call binds. 0 and
// the rows; 1 abandoned (traced, list released); DBU_PROC_AMBIGUOUS (list
// released, the forms named in the substitution text).
int32_t proc_describe(settings_call& c, void* hstmt, const proc_name& name, std::vector<proc_column>* rows);

// Describes the parameters with SQLProcedureColumns, allocates the value
// buffer, binds and fills the inputs. 0 bound; 1 abandoned (traced, list
// released); X_ENOMEM; DBU_PROC_PARAMETER and DBU_PROC_AMBIGUOUS (released).
int32_t proc_describe_and_bind(settings_call& c, void* hstmt, const proc_name& name, void* symtab);

// The call cannot go: the list released, nothing executed, and the
// substitution text says why.
int32_t proc_refuse(settings_call& c, void* hstmt, int32_t status, const std::string& why);
