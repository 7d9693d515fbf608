// The insert of a connection made for bulk copy: the first row starts the
// copy (bcp_init, the hints, the identity option) and binds every column of
// the table to a buffer of the driver's own; each row is converted there and
// sent with bcp_sendrow; a commit is bcp_batch and the close bcp_done.
#pragma once
#include <cstdint>

#include "engine/write/insert_path.h"
#include "host/status_codes.h"

inline constexpr status_t DBU_BCP_INIT = status_of(0x8012788Du);   // bcp_init or bcp_control failed
inline constexpr status_t DBU_BCP_BIND = status_of(0x80127816u);   // bcp_bind or the first bcp_collen failed

// One duins call on a bulk-copy open: starts the copy on the first row,
// then converts and sends the row. *mark: the failure marks the open.
int32_t bulk_copy_insert(insert_call& c, const void* host_row, bool* mark);
// The commit of a bulk-copy open: 0, or the failed commit's status.
int32_t bulk_copy_commit(settings_call& c);
// The end of the copy at close (bcp_done) and the release of its hints:
// 0, or DBU_BCP_DONE with the service's message.
int32_t bulk_copy_end(settings_call& c);
// Frees the hints block of the insert statement (a failed start, a close).
void bulk_copy_free_hints(settings_call& c, stmt_rec* stmt);
