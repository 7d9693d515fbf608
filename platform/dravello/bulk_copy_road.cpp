// The host makes a connection for bulk copy apart from the library's own
// and hands its handle to the output open through a linked context: the
// linked open's connection record carries the handle, DRAVELLO's data-set
// entry 1 says to take it over, and the library's connection record is
// marked as one that writes through bulk copy while the open lasts.
#include "platform/dravello/bulk_copy_road.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host/bulk_copy.h"
#include "host/status_codes.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/write_road.h"

namespace {

// Appended to the caller's data-set options so that the linked open uses the handle carried in
// this open's own connection record.
constexpr char HANDOFF_OPTION[] = "BULK_HANDOFF=YES";
constexpr size_t LINKED_RECORD_BYTES = 512;

// The state of one open, kept alive from open to close: the record and conn_block that the linked
// open reads the handle from, and what must be undone on the library's record.
struct bulk_copy_link {
    std::array<char, LINKED_RECORD_BYTES> record{};  // the linked open's connection record
    conn_block conn{};
    linked_table linked{};
    void* library_record = nullptr;
    bool marked_here = false;  // the library's record was not marked before
};

// Keyed by the stmt_ctx that the open returned. An entry exists only between a successful open and
// its close, which is what is_bulk_copy_open checks.
std::map<const stmt_ctx*, std::unique_ptr<bulk_copy_link>>& links() {
    static std::map<const stmt_ctx*, std::unique_ptr<bulk_copy_link>> map;
    return map;
}

// The record is raw bytes, so the flags word is copied out at BCP_CONN_FLAGS_OFFSET rather than
// read through a cast pointer.
uint32_t flags_of(const void* record) {
    uint32_t f;
    std::memcpy(&f, static_cast<const char*>(record) + BCP_CONN_FLAGS_OFFSET, sizeof f);
    return f;
}
void set_flags(void* record, uint32_t f) { std::memcpy(static_cast<char*>(record) + BCP_CONN_FLAGS_OFFSET, &f, sizeof f); }

// Clears the flag only when this open set it, so a library record that was already marked stays
// marked.
void unmark(bulk_copy_link& link) {
    if (link.marked_here && link.library_record)
        set_flags(link.library_record, flags_of(link.library_record) & ~BCP_CONN_FLAG);
}

}  // namespace

int32_t bulk_copy_open(dbms_vector* v, conn_block* library, const output_table_spec* spec, void* handle,
                       stmt_ctx** out) {
    return bulk_copy_open_made(v, library, spec, handle, out, nullptr);
}

int32_t bulk_copy_open_made(dbms_vector* v, conn_block* library, const output_table_spec* spec, void* handle,
                            stmt_ctx** out, uint32_t* made) {
    // made is zeroed first, so a caller sees 0 after argument or connection failures that never
    // reach the linked open.
    if (made) *made = 0;
    if (!out || !spec || !handle) return HOST_EBADARG;
    *out = nullptr;
    // The mark goes on the record of the connection the library actually uses, which for a sharer
    // is the owner's.
    conn_block* connection = library ? library_connection(library) : nullptr;
    if (!connection || !connection->pdbconstr) return HOST_EREFUSED;
    auto link = std::make_unique<bulk_copy_link>();
    std::memcpy(link->record.data() + BCP_CONN_HANDLE_OFFSET, &handle, sizeof handle);
    set_flags(link->record.data(), BCP_CONN_FLAG);
    link->conn.pdbconstr = link->record.data();
    link->conn.vector = v;
    link->linked.conn = &link->conn;
    link->library_record = connection->pdbconstr;
    const uint32_t flags = flags_of(connection->pdbconstr);
    // Whether this open is the one that sets the flag is taken before the flag is set.
    link->marked_here = !(flags & BCP_CONN_FLAG);
    set_flags(connection->pdbconstr, flags | BCP_CONN_FLAG);

    // The options are counted text. With none given, the string starts empty and no space is
    // added; "X=1" becomes "X=1 BULK_HANDOFF=YES".
    std::string options(spec->dataset_options ? spec->dataset_options : "",
                        spec->dataset_options && spec->dataset_length > 0 ? static_cast<size_t>(spec->dataset_length) : 0);
    if (!options.empty()) options += ' ';
    options += HANDOFF_OPTION;
    // Only the copy points at the extended options, and those live only until this function
    // returns.
    output_table_spec linked_spec = *spec;
    linked_spec.dataset_options = options.data();
    linked_spec.dataset_length = static_cast<int32_t>(options.size());
    stmt_ctx* ctx = nullptr;
    const int32_t rc = output_open_linked(v, library, &linked_spec, &link->linked, &ctx, made);
    // On failure, the library record's flag is put back and the link is dropped.
    if (rc != 0) {
        unmark(*link);
        return rc;
    }
    links()[ctx] = std::move(link);
    *out = ctx;
    return 0;
}

int32_t bulk_copy_close(dbms_vector* v, stmt_ctx* ctx) { return bulk_copy_close_outcome(v, ctx, nullptr); }

bool is_bulk_copy_open(const stmt_ctx* ctx) { return links().count(ctx) != 0; }

int32_t bulk_copy_close_outcome(dbms_vector* v, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows) {
    const auto it = links().find(ctx);
    if (!ctx || it == links().end()) return HOST_EBADARG;
    // The entry is removed before the close, so the ctx no longer counts as a bulk-copy open
    // whatever the close returns. The link itself lives until this function returns.
    std::unique_ptr<bulk_copy_link> link = std::move(it->second);
    links().erase(it);
    ctx->linked = nullptr;
    const int32_t rc = output_close_outcome(v, ctx, outcome, failed_rows);
    // The flag is cleared only after the close, so the library's record stays marked through the
    // whole close.
    unmark(*link);
    return rc;
}
