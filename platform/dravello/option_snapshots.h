// DRAVELLO's snapshots of option values: a library's from its assign until
// its release, an open's LIBNAME and data-set values for as long as the
// open. The driver's storage operations (installed through its slot 619)
// allocate and release the blocks; DRAVELLO's fill writes them.
#pragma once
#include <cstdint>

#include "host/dravello_callbacks.h"

// One entry's snapshot, as DRAVELLO's fill writes it.
struct option_value_snapshot {
    uint8_t present;
    uint8_t given;
    int16_t default_mark;
    int32_t value_type;
    int32_t value_length;  // the text's length, or an integer option's value
    uint32_t flags;        // SNAPSHOT_*
    char name[32];         // the primary name, zero-padded; empty for an unnamed entry
    char text[3600];       // the value text, terminated; empty for an integer option
};
static_assert(sizeof(option_value_snapshot) == OPT_SNAPSHOT_ENTRY_BYTES);
inline constexpr uint32_t SNAPSHOT_TEXT_CUT = 0x1;  // the text did not fit and was cut
inline constexpr uint32_t SNAPSHOT_SECRET = 0x2;    // a secret: the text is masked

// The fill (slot 9 of DRAVELLO's callback record). Refuses (HOST_EBADARG) a
// block that the pool did not hand out with room for every entry. The
// test fault "option_fill:<count>" makes it fail half-way with that status.
int32_t fill_option_snapshots(const optentry* table, int32_t count, void* block, host_pool* pool);

// Take the snapshots of a library or an open (an open of a library only).
// 0 at once when the engine has no storage operations. After a failed
// allocation or fill the release operation runs before the status returns.
int32_t take_library_snapshot(dbms_vector* vector, conn_block* conn);
int32_t take_open_snapshots(dbms_vector* vector, stmt_ctx* open);
void release_library_snapshot(conn_block* conn);
void release_open_snapshots(stmt_ctx* open);

// What is held now for a library or an open; null when nothing.
const opt_snapshot* library_snapshot(const conn_block* conn);
const opt_snapshot_pair* open_snapshots(const stmt_ctx* open);
// Entry `index` of a filled snapshot, or null.
const option_value_snapshot* snapshot_entry(const opt_snapshot* snapshot, int32_t index);
