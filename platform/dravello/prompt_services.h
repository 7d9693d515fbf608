// DRAVELLO's data-source prompt services (slots 248 to 250), as
// host/dravello_prompt.h describes them.
#pragma once
#include <cstdint>

#include "host/dravello_prompt.h"

// Fills an empty field from the option's value; a field that already has a value or an original
// answers HOST_EBADARG.
int32_t eng_prompt_field(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                         host_pool* pool);
// Needs every field filled first; a test's script answers before the terminal, and with no
// terminal it answers DV_PROMPT_NOTERMINAL.
int32_t eng_prompt_show(host_pool* pool, int32_t (*default_value)(), prompt_title* title, prompt_record* record,
                        int32_t field_count);
// A nonzero previous status is returned unchanged, so calls can be chained; only a changed value
// is stored back.
int32_t eng_prompt_read(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                        dbms_vector* vector, int32_t previous);
