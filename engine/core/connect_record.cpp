// The connection record's text slots and the options the connect writes back.
#include <cstring>

#include "engine/core/connect.h"
#include "engine/core/option_lookup.h"
#include "engine/core/option_values.h"
#include "engine/text/text_padded.h"
#include "host/status_codes.h"

// Negative lengths count as zero. The slot's own buffer is reused when its capacity exceeds the
// length, since one byte must hold the terminator. For example, capacity 8 takes length 7 in
// place, while length 8 takes a new block. memmove lets the text overlap the slot's buffer.
int32_t conn_slot_set(conn_block* conn, counted_text* slot, const char* text, int32_t length) {
    if (length < 0) length = 0;
    if (slot->text && slot->capacity > length) {
        if (length > 0) std::memmove(slot->text, text, static_cast<size_t>(length));
        slot->text[length] = '\0';
        slot->length = length;
        return 0;
    }
    // The old block is released and the slot emptied before filling, so a failed fill leaves an
    // empty slot with no stale pointer; the owner is recorded only when the fill succeeds.
    if (slot->text) pool_free(conn->pool, slot->text, slot->capacity);
    *slot = counted_text{};
    const int32_t rc = counted_text_fill(slot, conn->pool, text, length);
    if (rc == 0) slot->owner = conn->pool;
    return rc;
}

// The DBMS copy wins over the parsed value when it has text. An absent entry, or one without text,
// returns 0 and leaves the slot as it was.
int32_t conn_slot_copy(conn_block* conn, counted_text* slot, const optentry* entry) {
    if (!entry || !entry->present || !entry->value) return 0;
    const counted_text& from = entry->value->dbms_copy.text ? entry->value->dbms_copy : entry->value->value;
    if (!from.text) return 0;
    return conn_slot_set(conn, slot, from.text, from.length);
}

void conn_slots_free(conn_block* conn, dbconstr* record) {
    counted_text* slots[] = {&record->uid,       &record->pwd,           &record->dsn,
                             &record->read_isolation, &record->update_isolation, &record->qualifier,
                             &record->schema,    &record->connect_string, &record->sql_functions,
                             &record->read_lock};
    // Each buffer is zeroed across its whole capacity before it is freed, and the slot is reset,
    // so a second call finds nothing to free.
    for (counted_text* slot : slots) {
        if (slot->text) {
            // A secret must not linger in a freed block.
            std::memset(slot->text, 0, static_cast<size_t>(slot->capacity));
            pool_free(conn->pool, slot->text, slot->capacity);
        }
        *slot = counted_text{};
    }
}

int32_t conn_option_store(optpair* pair, optentry* entry, const char* text, int32_t length, bool both) {
    if (!entry) return 0;
    // The value record is created on the first store. If either fill fails, the entry keeps its
    // previous texts and is not marked present.
    if (!entry->value) {
        entry->value = optval_new(pair->pool, POOL_ZERO);
        if (!entry->value) return X_ENOMEM;
    }
    // The old texts stay in the library's pool until it is released, as the
    // parser leaves a value it replaces.
    counted_text first{};
    int32_t rc = counted_text_fill(&first, pair->pool, text, length);
    if (rc != 0) return rc;
    first.owner = pair->pool;
    counted_text second{};
    // Without both, the DBMS copy is left empty, so readers such as conn_slot_copy fall back to
    // the value.
    if (both) {
        rc = counted_text_fill(&second, pair->pool, text, length, first.capacity);
        if (rc != 0) return rc;
        second.owner = pair->pool;
    }
    entry->value->value = first;
    entry->value->dbms_copy = second;
    entry->present = 1;
    entry->default_mark = 1;
    return 0;
}

// Returns null when there is no table or the index falls outside [0, count).
optentry* conn_driver_entry(conn_block* conn, int entry) {
    optpair& pair = conn->libname_opts;
    if (!pair.driver_table || entry < 0 || entry >= pair.driver_count) return nullptr;
    return &pair.driver_table[entry];
}

optentry* conn_dravello_entry(conn_block* conn, int entry) {
    optpair& pair = conn->libname_opts;
    if (!pair.dravello_table || entry < 0 || entry >= pair.dravello_count) return nullptr;
    return &pair.dravello_table[entry];
}

bool conn_entry_present(const optentry* entry) { return entry && entry->present; }

bool conn_entry_is(const optentry* entry, const char* word) {
    return conn_entry_present(entry) && option_is_word(entry, word);
}
