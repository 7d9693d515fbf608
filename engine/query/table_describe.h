// The table describe: the column records of DRAVELLO's table description,
// filled from the read statement's described columns with the type
// overrides applied, the type mapping onto host columns and the host-row
// layout, and the end of the describe.
#pragma once
#include <cstdint>

#include "engine/query/column_record.h"
#include "host/dravello.h"

int32_t dualloccols(stmt_ctx* ctx);
// 0, X_ENOMEM, DBU_BADCHAR or DBU_BADDT.
int32_t dudesc(stmt_ctx* ctx);
// 0, X_ENOMEM, or the failure of the per-column date formats.
int32_t dumaptypes(stmt_ctx* ctx);
// End of a describe: a failed cursor close is reported and 0 answered.
int32_t dudesct_report(stmt_ctx* ctx);
// The same; a failed close answers DBU_CLOSERR.
int32_t dudesct_closerr(stmt_ctx* ctx);

// DRAVELLO's per-column date formats: 0, 0x80127817, 0x8012102A or X_ENOMEM.
int32_t apply_date_formats(stmt_ctx* ctx);
// The 0-based index of the first visible column whose record's name equals
// name ignoring case; else the name is the next message's substitution text
// and 0x80127817 is answered, index unwritten.
int32_t find_column_by_name(stmt_ctx* ctx, const counted_text* name, int32_t* index);
// The type overrides of DBZORTYPE on the described entries (trace name
// CheckDBZORTYPE). 0, DBU_BADCHAR or DBU_BADDT.
int32_t apply_type_overrides(stmt_ctx* ctx);
