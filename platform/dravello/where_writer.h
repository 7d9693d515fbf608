// DRAVELLO's WHERE writer: a host WHERE expression for one open table. It
// parses the expression against the open's described columns, asks the
// driver to write each piece it can pass down (columns, constants, host
// functions), keeps the rest, and tests each row the data source returns
// against the whole expression, so the rows are those the host itself
// would select.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/dravello.h"

struct where_plan;

inline constexpr uint32_t WHERE_HOST_ONLY = 0x1;  // pass nothing down: the host filters every row

// Compiles the expression for the described open: 0, or DV_WHERE_INVALID
// with the reason as the message's substitution text, or X_ENOMEM.
int32_t where_compile(dbms_vector* vector, stmt_ctx* ctx, const char* text, int32_t length, uint32_t flags,
                      where_plan** out);
// The condition that goes to the data source, without "WHERE"; empty when nothing does.
const std::string& where_sql(const where_plan* plan);
// True when the data source alone selects exactly the rows (nothing kept for the host).
bool where_exact(const where_plan* plan);
// True when the host row (each value at its column's value offset) satisfies the expression.
bool where_matches(const where_plan* plan, const void* row);
void where_free(where_plan* plan);

// " WHERE <condition>" into buf when the open's plan passes something down;
// *condition_start (when given) is where the condition begins, else -1.
int32_t append_where_condition(dbms_vector* vector, const stmt_ctx* ctx, sql_buffer* buf,
                               int32_t* condition_start = nullptr);

// The 0-based columns the expression reads, in ascending order.
std::vector<int32_t> where_columns(const where_plan* plan);

// The condition an open passed down, for the open whose error block this is
// (empty: none passed down, or no such open).
std::string where_condition_of_error(const dbms_error_block* block);

// The plan of an open of the read road, kept beside its stmt_ctx.
void where_attach(stmt_ctx* ctx, where_plan* plan);
where_plan* where_plan_of(const stmt_ctx* ctx);
void where_detach(stmt_ctx* ctx);  // frees the plan

// DRAVELLO's expression services the driver calls back.
struct passdown_node;
struct passdown_request;
void eng_expr_column(const passdown_node* node, passdown_request* request, void* third, table_column** entry);
int32_t eng_expr_put(passdown_request* request, const char* text, int32_t length, int32_t first);
