// The host's information requests: the library and member information
// records and their release, the information request by type with the
// connection string for other host components, and the user's view of a
// library information record.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"
#include "engine/core/libinfo_display.h"
#include "host/info_records.h"

int32_t dulibinfo(dbms_vector* vector, library_request* request, libinfo** record);  // slot 561
int32_t dufreeinfo(dbms_vector* vector, libinfo* record);                              // slot 562
int32_t yoeinfs(member_request* request, libinfo** record);                            // slot 139
int32_t yoeinfr(member_request* request, libinfo* record);                             // slot 140
int32_t dugetinfo(dbms_vector* vector, library_request* request, int32_t type, info_answer* answer);  // slot 21

// The connection string of the library for other host components, into a
// fresh answer block (type 1 of dugetinfo).
int32_t export_connection_string(dbms_vector* vector, library_request* request, info_answer* answer);
