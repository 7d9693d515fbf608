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
int32_t dudxset() { return X_ENOSUP; }
int32_t duqidx() { return X_ENOSUP; }
int32_t dufmidx() { return X_ENOSUP; }
int32_t duqmem() { return X_ENOSUP; }
int32_t duodbccat() { return X_ENOSUP; }
int32_t dulitcol() { return X_ENOSUP; }
int32_t dulitdate() { return X_ENOSUP; }
int32_t dulittime() { return X_ENOSUP; }
int32_t dulitdttm() { return X_ENOSUP; }
int32_t dudjqtb() { return X_ENOSUP; }
int32_t duipfnc() { return X_ENOSUP; }
int32_t dugtkey() { return X_ENOSUP; }
