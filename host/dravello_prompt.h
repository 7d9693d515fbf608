// DRAVELLO's data-source prompt: the records the driver fills for the
// dialog and the three services that define its fields, show it and store
// its answers into the library's options. The field layout is DRAVELLO's;
// the driver sets the fields marked "driver" and DRAVELLO the others.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"

inline constexpr int PROMPT_TEXT_BYTES = 200;  // a title or label buffer
inline constexpr int PROMPT_FIELD_COUNT = 3;
inline constexpr char PROMPT_KIND_TEXT = 'T';
inline constexpr char PROMPT_KIND_CHOICE = 'C';

// One entry of a choice list.
struct prompt_choice {
    const char* text;  // not terminated
    int32_t length;
    int32_t reserved;
};
static_assert(sizeof(prompt_choice) == 16);

struct prompt_field {
    // driver
    const char* label;
    int32_t label_length;
    char kind;  // PROMPT_KIND_TEXT or PROMPT_KIND_CHOICE
    char echo;  // 0 shows what is typed; otherwise this character stands for each one
    uint8_t pad[2];
    const char* help;  // the second text
    int32_t help_length;
    int32_t choice_count;
    const prompt_choice* choices;
    // DRAVELLO: set by eng_prompt_field from the option's value, edited by the
    // dialog; the driver frees both blocks when the prompt ends.
    char* value;  // terminated; value_capacity bytes from the pool
    int32_t value_capacity;
    int32_t value_length;
    char* original;  // the option's value when the field was defined (freed unsized), or null
    int32_t original_length;
    int32_t given;  // 1: the value is one the library's options gave, which the dialog takes without asking
};
static_assert(offsetof(prompt_field, label_length) == 8);
static_assert(offsetof(prompt_field, kind) == 12);
static_assert(offsetof(prompt_field, echo) == 13);
static_assert(offsetof(prompt_field, help) == 16);
static_assert(offsetof(prompt_field, help_length) == 24);
static_assert(offsetof(prompt_field, choice_count) == 28);
static_assert(offsetof(prompt_field, choices) == 32);
static_assert(offsetof(prompt_field, value) == 40);
static_assert(offsetof(prompt_field, value_capacity) == 48);
static_assert(offsetof(prompt_field, original) == 56);
static_assert(sizeof(prompt_field) == 72);

struct prompt_record {
    prompt_field field[PROMPT_FIELD_COUNT];
};

// The title text first (terminated within its buffer), the rest zero.
struct prompt_title {
    char text[PROMPT_TEXT_BYTES];
    uint8_t reserved[56];
};
static_assert(sizeof(prompt_title) == 256);

// Answers of eng_prompt_show.
inline constexpr int32_t PROMPT_CONFIRMED = 0;
inline constexpr int32_t PROMPT_CANCELLED = 1;

// eng_prompt_field (slot 250): makes the field's value buffer from the
// option's current value (empty when the option is not present) and keeps
// that value as the field's original. A field defined twice frees its
// earlier buffers first. 0, X_ENOMEM or HOST_EBADARG; a failure leaves the
// field without buffers.
using eng_prompt_field_fn = int32_t (*)(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                                        host_pool* pool);
// eng_prompt_show (slot 248): calls the default-value routine (a nonzero
// answer is returned), then shows the dialog: a test's scripted answers, or
// a text dialog on the terminal when the standard input is one. Answers
// PROMPT_CONFIRMED with the edited values in the fields, PROMPT_CANCELLED,
// or a status (DV_PROMPT_NOTERMINAL when there is nowhere to ask).
using eng_prompt_show_fn = int32_t (*)(host_pool* pool, int32_t (*default_value)(), prompt_title* title,
                                       prompt_record* record, int32_t field_count);
// eng_prompt_read (slot 249): a nonzero previous answer is returned as it
// is. Otherwise a field whose value equals its original leaves the option
// alone; a changed value is stored into the option as the parser stores a
// given value (an empty one marks the option not present). 0 or a status.
using eng_prompt_read_fn = int32_t (*)(prompt_record* record, int32_t field, optpair* options, int32_t option_entry,
                                       dbms_vector* vector, int32_t previous);
