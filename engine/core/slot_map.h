// The driver's operations in the dbms_vector: which slot holds which
// operation. One table; registration stores it after DRAVELLO's entry has
// filled its own services, so these entries replace whatever DRAVELLO put
// into the same slots.
#pragma once
#include <cstdint>
#include <span>

#include "host/dravello.h"

struct slot_map_entry {
    int16_t slot;
    const char* operation;  // the operation's name; several slots may share one
    const void* entry;
};

std::span<const slot_map_entry> driver_slot_map();

void store_driver_operations(dbms_vector* vector);
