// DRAVELLO's side of a threaded read's partition clauses: the list the
// driver fills (data-set option 22), and the clause of the thread whose
// SELECT is being written, joined to the read statement's WHERE.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dravello.h"

// eng_set_option_text: one clause at the end of option 22's list. 0,
// HOST_EBADARG for another option, or X_ENOMEM.
int32_t eng_set_option_text(stmt_ctx* ctx, optpair* dataset, int32_t position, const char* text, int32_t length);

// The clauses a user gives as PARTITIONS='(a < 10) (a >= 10 OR a IS NULL)':
// each one condition in parentheses, blanks between them. Quoted texts and
// names are passed over; a comment or a semicolon outside them, which
// would reach past the clause into the rest of the SELECT, is refused.
// False with the reason when the text is no such run of clauses.
bool split_partition_clauses(std::string_view text, std::vector<std::string>* clauses, std::string* why);

// What the read's data-set options ask of its partitions: NO_PARTITION=YES
// (unthreaded), or PARTITIONS given (its clauses). 0, or
// DV_PARTITIONS_REFUSED with the option and why as substitution texts.
struct partition_asked {
    bool unthreaded = false;
    bool given = false;
    std::vector<std::string> clauses;
};
int32_t partitions_asked(const stmt_ctx* ctx, partition_asked* out);

// The list (data-set option 22) emptied and filled with the clauses, in
// order. 0 or X_ENOMEM.
int32_t set_partition_list(stmt_ctx* ctx, const std::vector<std::string>& clauses);

// The clauses of the list, in partition order.
std::vector<std::string> partition_clauses_of(const stmt_ctx* ctx);

// While set, the read statement of the open carries this clause.
void set_partition_clause(const stmt_ctx* ctx, const std::string& clause);
void clear_partition_clause(const stmt_ctx* ctx);

// Adds the open's current partition clause to the read statement in buf:
// "WHERE clause" when the statement has no condition (condition_start -1),
// else the condition that begins at condition_start is put in parentheses
// and joined with AND. Nothing when no clause is set. 0 or the append's
// status.
int32_t append_partition_clause(const stmt_ctx* ctx, sql_buffer* buf, int32_t condition_start);
