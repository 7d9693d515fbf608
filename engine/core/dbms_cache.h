// The engine-wide cache of capability records: one record per data source
// and driver, kept in the engine_ctx's list (newest first) and found by its
// key. A record joins the list when its identification starts; its key is
// written only when the identification succeeded, so a record that failed,
// or whose type list could not be read, is never handed to a later
// connection.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"

inline constexpr int32_t DBMS_KEY_MAX = static_cast<int32_t>(sizeof(dbms_info::cache_key)) - 1;

// A look-up key: at most DBMS_KEY_MAX bytes, terminated.
struct dbms_key {
    char text[DBMS_KEY_MAX + 1];
    int32_t length;
};

// The key of a source reached through a data-source name: that name.
void key_from_dsn(dbms_key* key, const char* dsn, int32_t length);

// The key of a source reached without one: what names the driver (its file
// name, or the DBMS name for the desktop drivers), the server name, the DBMS
// name and its version, each part counted so that no two sets of parts give
// one key. Trailing blanks of each part do not count.
void key_from_parts(dbms_key* key, const char* base, int32_t base_length, const char* server,
                    int32_t server_length, const char* dbms_name, int32_t dbms_name_length, const char* version,
                    int32_t version_length);

// The newest record whose key equals this one (trailing blanks ignored,
// case kept); null when none. Records without a key never match.
dbms_info* find_dbms_info(const engine_ctx* ctx, const dbms_key& key);

// Writes the key into the record, which later look-ups then find.
void set_cache_key(dbms_info* info, const dbms_key& key);

// A zero-filled record from the engine's pool, linked at the head of the
// cache list; null (X_ENOMEM in the error block's native error) when the
// pool is exhausted.
dbms_info* new_dbms_info(conn_block* conn);

// Unlinks a record whose identification failed and gives it back to the
// engine's pool. Nothing else points at it.
void discard_dbms_info(conn_block* conn, dbms_info* info);

// Gives every record of the list back to the engine's pool (engine stop).
void release_dbms_info_list(dbms_vector* vector, engine_ctx* ctx);
