// Questions about the connection's driver by its file name
// (SQL_DRIVER_NAME), for the driver facts kept in tables by name.
#pragma once

struct dbms_info;

// True when the driver's file name begins with `prefix`, without regard to case.
bool driver_file_starts(const dbms_info* info, const char* prefix);

// True when the driver's file name holds `piece` anywhere, without regard to case.
bool driver_file_holds(const dbms_info* info, const char* piece);
