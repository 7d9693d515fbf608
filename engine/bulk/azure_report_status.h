// A toolkit or storage status reported as one of the loader's status pairs.
#pragma once
#include "host/host_toolkit.h"
#include "host/host_vector.h"
#include "host/status_codes.h"

// Sets the toolkit's text of `status` (its severity word dropped) as the one
// substitution text and answers `with_text`; answers `without_text` when the
// toolkit has no text for it. `argument`, when given, fills the text's first
// substitution (a path the status names).
status_t azsyn_report_status(const host_vector* hv, host_toolkit* tk, status_t status, status_t with_text,
                             status_t without_text, const char* argument = nullptr);
