// The pieces of row update and delete that both operations use: the
// SQLSetPos sequence, the capability of the positioned form, the refusal of
// a statement that changed several rows, and the Netezza row-id forms.
#pragma once
#include <cstdint>

#include "engine/write/update_values.h"

// SQLSetPos on the read cursor's current row: position (locked when the
// driver cannot leave the lock as it is), the operation, and the unlock
// then. 0, or DBU_UPDATERR (or DRAVELLO's status) with the diagnostics.
int32_t setpos_sequence(update_call& c, stmt_rec* read, int32_t operation);

// SELECT FOR UPDATE among the positioned statements, or SQLSetPos updates.
bool positioned_form_possible(const update_call& c);

// DBU_EXECUTE for a statement on `hstmt` that changed more than one row,
// with the message saying how many and whether they are committed.
int32_t many_rows_refused(update_call& c, void* hstmt);

int32_t dunetupd(update_call& c, const char* new_row);
int32_t dunetdel(update_call& c, const char* row);
