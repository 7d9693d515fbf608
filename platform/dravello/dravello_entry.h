// DRAVELLO's entry: fills its services and defaults into an engine's
// dbms_vector before the driver stores its own operations.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t dravello_entry(dbms_vector* vector, int32_t arg);

// Puts a trap that names the service into the slot of every DRAVELLO
// service the stand-in does not provide.
void put_unprovided_services(dbms_vector* vector);
// The same for the services of the read and write roads.
void put_unprovided_road_services(dbms_vector* vector);
