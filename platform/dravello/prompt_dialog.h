// The data-source prompt as a text dialog on a terminal. The fields are
// asked in record order, each on one line:
//   a choice field lists its entries numbered from 1 and takes a number of
//   the list (another number is asked again) or a typed name; an echo field
//   (the password) is read with the terminal's echo off; an empty line keeps
//   the field's value; the end of the input (Ctrl-D) cancels. A field whose
//   value the library's options gave (`given`) is shown, not asked, except
//   the password.
// run_text_dialog answers PROMPT_CONFIRMED with the new values in the
// fields, PROMPT_CANCELLED, X_ENOMEM, or HOST_EREFUSED when the terminal
// cannot be read or written.
#pragma once
#include <cstdint>

#include "host/dravello_prompt.h"

inline constexpr int32_t PROMPT_LINE_MAX = 1024;  // longest answer, in bytes

int32_t run_text_dialog(int in_fd, int out_fd, const prompt_title* title, prompt_record* record,
                        int32_t field_count, host_pool* pool);

// Puts a new value into a field, growing its buffer from the pool when
// needed. 0 or X_ENOMEM (the field keeps its old value).
int32_t set_prompt_value(prompt_field* field, host_pool* pool, const char* text, int32_t length);
