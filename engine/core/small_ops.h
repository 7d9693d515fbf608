// Small operations that DRAVELLO calls at fixed points: the commit of a
// connection whose autocommit was asked for but is off, the test whether a
// connection can serve a new library, the data source name of a library,
// and the two statement-text operations that leave the text to DRAVELLO
// and add the DB2 read-only clause to reads.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "records/driver_records.h"

int32_t ducommit(conn_block* conn);                                   // slot 623
int32_t dumatchconn(conn_block* conn, dbconstr** candidate);          // slot 589
int32_t dugetdsn(optpair* libname_opts, const char** text, int32_t* length);  // slot 538
int32_t dutblhook(void* a, void* b, void* c);                         // slot 596
int32_t dugensel(stmt_ctx* ctx, void* b, void* c);                    // slot 595

