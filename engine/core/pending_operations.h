// Driver operations not built yet. Each answers X_ENOSUP, so DRAVELLO
// reports "not supported" instead of taking a silent success. When an
// operation is built, delete its line here and in pending_operations.cpp
// and declare the real one in its own header (slot_map.cpp includes it).
#pragma once
#include <cstdint>

