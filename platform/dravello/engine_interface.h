// DRAVELLO's host-facing operations: the table whose address DRAVELLO's
// entry stores into slot 6 of an engine's dbms_vector.
#pragma once
#include "host/dravello.h"

extern const engine_interface_ops dravello_engine_interface;
