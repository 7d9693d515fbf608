// Operations that always give the same answer. They take whatever their
// caller passes (the vector's slots call them with different records, and
// DRAVELLO's prompt uses dunoop as its default-value routine), so they
// declare no parameters and read none.
#pragma once
#include <cstdint>

int32_t dunoop();     // 0
int32_t duenosup();   // X_ENOSUP
int32_t duwhrnone();  // 256: the WHERE pass-down declines

inline constexpr int32_t DECLINED = 256;
