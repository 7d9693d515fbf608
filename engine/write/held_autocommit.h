// Autocommit held off for the changes of one open, where the driver would
// commit them on its own and hide the commit's outcome: the end of output
// then commits them explicitly and reads what the data source answered, and
// the close gives autocommit back.
#pragma once

#include "engine/core/settings_call.h"

// At an open that changes rows under a cursor (an update or delete, the
// cursor insert): with autocommit on and a driver that commits unreported
// at the cursor's close, autocommit goes off until the open's close.
void hold_autocommit(settings_call& c);
// At the close, once the changes are committed or rolled back.
void release_autocommit(settings_call& c);
