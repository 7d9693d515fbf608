// DRAVELLO's connections of libraries: the connection table and count in
// the engine's vector, and libraries that share one connection.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t connect_library(dbms_vector* vector, conn_block* library);
int32_t disconnect_library(dbms_vector* vector, conn_block* library);
// The conn_block whose connection the library uses (itself, or the one it
// shares); null when it is not connected.
conn_block* library_connection(const conn_block* library);
// True while the library is connected (its own or a shared connection).
bool connection_in_use(const conn_block* library);
