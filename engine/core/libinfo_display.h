// The user's view of a library information record. It needs nothing of
// the engine but the record's layout, so the zor command builds it in too.
#pragma once
#include <string>

#include "host/info_records.h"

// The title, then one "label value" line per pair. The record carries no
// secret: its owner is a schema or user name.
std::string libinfo_display(const libinfo* record);
