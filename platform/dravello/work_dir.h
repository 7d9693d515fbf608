// DRAVELLO's work folder: where a load keeps its local files when the user
// names no folder.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// (vector, buffer, size, &length) → 0 with the folder's path (no trailing
// slash) in buffer, terminated, and its length in bytes; HOST_EBADARG for a
// buffer that cannot hold it; HOST_EREFUSED when the folder cannot be
// made. The folder is this session's own: made at first use under $TMPDIR
// (else /tmp), named by this process and unpredictably (the host's
// standin_work_folder_make); only its owner may enter it.
int32_t eng_work_dir(dbms_vector* vector, char* buffer, int32_t size, int32_t* length);
// Removes the folder when it is empty; one that holds a file kept on
// request stays, marked as left on purpose. The next use makes a new one.
void work_dir_release();
