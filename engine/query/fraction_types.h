// The fraction digits of created timestamp columns. Some types take digits
// after their name although the driver's type list gives them no creation
// parameters (and a maximum scale of 0); nothing the driver reports tells
// them apart from a type that holds no fractions, so they are a driver fact
// (driver_facts.h).
#pragma once
#include <cstdint>

#include "engine/core/driver_facts.h"

struct dbms_info;
struct dbms_type_entry;

// The fraction digits a host datetime carries: its microseconds.
inline constexpr int32_t HOST_DATETIME_DIGITS = 6;

// The fraction digits a created column of the timestamp type holds: those
// it is created with as a driver fact, else its maximum scale as the driver
// reports it.
int32_t timestamp_digits_held(const dbms_type_entry& type, const dbms_info* info);
