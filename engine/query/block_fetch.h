// dugete: the rows of a block-fetch open, one block per SQLFetchScroll,
// handed to the host one row per call.
#pragma once
#include <cstdint>

#include "host/dravello.h"

inline constexpr int32_t DBU_BLOCK_FETCH_FAILED = static_cast<int32_t>(0x80127820u);
// A block fetch that answered SQL_SUCCESS_WITH_INFO: message number n
// (87 to 91 by the number of diagnostics) in the error or warning form.
inline constexpr uint32_t BLOCK_INFO_ERROR_FORM = 0x90927800u;
inline constexpr uint32_t BLOCK_INFO_WARNING_FORM = 0x10927800u;

int32_t dugete(stmt_ctx* ctx);
