// The LIBNAME options as zor hands them to the engine: a password from
// ZOR_PASSWORD_FILE (an owner-only file) or ZOR_PASSWORD put in as PWD when
// the options give none, and options whose connect text would not fit the
// driver's refused before a connect.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

// Parses the options into *out like the engine's library_options. A
// password source that cannot be used, or a connect text that would not
// fit, is reported on standard error and answers -1 (nothing is kept).
// Any other answer is the engine's (not yet reported).
int32_t zor_library_options(const engine_interface_ops* ops, dbms_vector* vector, const std::string& libname,
                            conn_block** out);
