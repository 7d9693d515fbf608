// Driver operations not built yet: each answers X_ENOSUP.
#include "engine/core/pending_operations.h"

#include "host/status_codes.h"

int32_t duwhrdate() { return X_ENOSUP; }
int32_t duwhrtime() { return X_ENOSUP; }
int32_t duwhrdttm() { return X_ENOSUP; }
int32_t duwhrcol() { return X_ENOSUP; }
int32_t duwhrctype() { return X_ENOSUP; }
int32_t duwhrnstr() { return X_ENOSUP; }
int32_t duwhrnum() { return X_ENOSUP; }
int32_t duupd() { return X_ENOSUP; }
int32_t dudel() { return X_ENOSUP; }
int32_t dulitcol() { return X_ENOSUP; }
int32_t dulitdate() { return X_ENOSUP; }
int32_t dulittime() { return X_ENOSUP; }
int32_t dulitdttm() { return X_ENOSUP; }
int32_t dudjqtb() { return X_ENOSUP; }
int32_t duipfnc() { return X_ENOSUP; }
int32_t duyotini() { return X_ENOSUP; }
int32_t duyotopn() { return X_ENOSUP; }
int32_t duyotcls() { return X_ENOSUP; }
int32_t duyotfree() { return X_ENOSUP; }
int32_t duyoeinf() { return X_ENOSUP; }
int32_t duyotmod() { return X_ENOSUP; }
int32_t duyotget() { return X_ENOSUP; }
