// The host's threaded read: the set-up that partitions an input open into
// disjoint row sets (one WHERE clause per thread), and the per-thread open,
// block fetch and close that the host's own threads call at the same time.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "host/threaded_read.h"

inline constexpr int32_t YOT_NO_PARTITION_COLUMN = static_cast<int32_t>(0x80121036u);
inline constexpr int32_t YOT_PARTITION_REFUSED = static_cast<int32_t>(0x80121038u);
inline constexpr int32_t YOT_END_OF_DATA = static_cast<int32_t>(0x803FC064u);
inline constexpr int32_t YOT_ALLOC_DBC_FAILED = static_cast<int32_t>(0x8012784Au);
inline constexpr int32_t YOT_ISOLATION_FAILED = static_cast<int32_t>(0x80127849u);
inline constexpr int32_t YOT_ALLOC_STMT_FAILED = static_cast<int32_t>(0x8012782Eu);
inline constexpr int32_t YOT_BIND_FAILED = static_cast<int32_t>(0x80127810u);
inline constexpr int32_t YOT_FETCH_FAILED = static_cast<int32_t>(0x80127820u);

// Questions of duyoeinf.
inline constexpr int32_t YOEINF_THREADS_OK = 92;
inline constexpr int32_t YOEINF_NO_LIMIT = 93;
inline constexpr int32_t YOEINF_GIVEN_OPTIONS = 138;

// Set-up, on the thread that drives the read.
int32_t duyotini(stmt_ctx* ctx, yot_host_read* read);
int32_t duyotmod(stmt_ctx* ctx, int32_t* state_word, int32_t* partitions);
// caller leads to the open's stmt_ctx through its first word.
int32_t duyoeinf(void* caller, int32_t question, void* answer);
int32_t duyotfree(stmt_ctx* ctx, yot_host_read* read);

// One read thread.
int32_t duyotopn(stmt_ctx* ctx, yot_host_thread* thread);
int32_t duyotget(yot_host_thread* thread);
int32_t duyotcls(stmt_ctx* ctx, yot_host_thread* thread);
