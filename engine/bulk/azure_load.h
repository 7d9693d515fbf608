// The Azure Synapse staged load of an output open: the start (options,
// extensions, sign-in and storage client, data files, COPY INTO text), the
// row writer and the end.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t azureSynapseBulkInit(stmt_ctx* ctx);
int32_t azureSynapseBulkWriteRow(stmt_ctx* ctx, void* host_row);
int32_t azureSynapseBulkTerm(stmt_ctx* ctx);
