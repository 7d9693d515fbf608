// The rules that turn a data source's answers into the capability record's
// words: the version numbers, the DBMS type word from the DBMS name, the
// driver's file name and two settings, and the desktop drivers whose data
// sources are told apart by their DBMS name.
#pragma once
#include <cstdint>

// "NN.NN..." → NN.NN: two digits, a '.', then up to two digits of fraction
// (a fraction digit that is not a digit ends the fraction). Anything else,
// "9.7" among them, is -1.0 (not known).
double dbms_version_number(const char* text, int32_t length);

// The major ODBC version from a SQL_DRIVER_ODBC_VER answer ("03.80" → 3);
// 3 when the answer is not of that form.
int16_t driver_odbc_major(const char* text, int32_t length);

// The DB2 read-only bit: DBMS_DB2_READONLY unless ODBC_DB2_READONLY begins "OFF".
uint32_t db2_readonly_value();

// The type word of a DBMS name (the name-prefix table, case ignored); 0 when
// no row matches. db2_readonly is added to every DB2 row but SQLDS.
// *edition_query is set when the engine edition must be asked (Microsoft SQL Server).
uint32_t dbms_type_of_name(const char* name, uint32_t db2_readonly, bool* edition_query);

// DBMS_DRIVER_SQLSRV32 or DBMS_DRIVER_SQORA32 by the driver's file name, else 0.
uint32_t driver_file_bits(const char* driver_name);

// DBMS_NARROW_ONLY when EASYSOFT_UNICODE is YES, else 0.
uint32_t narrow_only_value();

// The Access and Excel driver files, whose data sources one driver file
// serves: a source reached through one of them is known by its DBMS name.
bool is_desktop_driver(const char* name, int32_t length);
