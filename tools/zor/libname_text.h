// The LIBNAME options as zor hands them to the engine: a password put in
// as PWD when the options give none, from the library's own PWDFILE= (zor's
// option, taken out of the text), else from ZOR_PASSWORD_FILE, else
// ZOR_PASSWORD (a password file must be the user's own, owner-only), and
// options whose connect text would not fit the driver's refused before a
// connect. PWDFILE= beside a PWD (or a connect string's PWD=) is refused.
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
