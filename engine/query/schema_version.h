// Where a driver prepares against an old copy of the schema and compiles
// the statement again at execute, describing it as prepared (driver_facts.h),
// the read takes the schema in before its first prepare and compares the
// schema's version then with the version its execute sees: a table another
// command replaced in between is no read of the columns described.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"

struct stmt_rec;

// Takes the schema in and keeps its version in the read statement, before
// the first prepare of the open; nothing where the driver has no such fault.
void schema_version_mark(settings_call& c, stmt_rec* read);

// After a successful execute of the read statement: 0 when the schema is
// the one marked (or none was marked), else DBU_TABLE_CHANGED with the
// table's name as the message's text and the cursor closed.
int32_t schema_version_check(settings_call& c, stmt_rec* read);

// After a failed prepare of a marked read: the version's read opened the
// connection's read transaction, whose lock would keep every other
// connection from writing until the session ends, so it ends here.
void schema_version_release(settings_call& c, stmt_rec* read);
