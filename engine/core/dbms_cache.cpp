// Keys, look-up and lifetime of the cached capability records.
#include "engine/core/dbms_cache.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "engine/text/text_padded.h"
#include "host/host_objects.h"
#include "host/status_codes.h"

namespace {

// A key longer than the record's field keeps its start and ends in a digest
// of the whole text, so two long keys that share a start stay apart.
constexpr int32_t KEPT_START = DBMS_KEY_MAX - 17;

struct key_writer {
    dbms_key* key;
    int64_t total = 0;
    uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a over every byte written

    explicit key_writer(dbms_key* k) : key(k) { key->length = 0; }

    void add(const char* text, int64_t length) {
        for (int64_t i = 0; i < length; ++i) {
            digest = (digest ^ static_cast<uint8_t>(text[i])) * 0x100000001b3ull;
            if (total < DBMS_KEY_MAX) key->text[total] = text[i];
            ++total;
        }
    }
    void add_number(int64_t n) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        add(digits, end - digits);
    }
    void finish() {
        if (total <= DBMS_KEY_MAX) {
            key->length = static_cast<int32_t>(total);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            key->text[KEPT_START] = '#';
            for (int i = 0; i < 16; ++i) key->text[KEPT_START + 1 + i] = hex[(digest >> (60 - 4 * i)) & 0xF];
            key->length = DBMS_KEY_MAX;
        }
        key->text[key->length] = 0;
    }
};

int64_t trimmed(const char* text, int32_t length) { return text && length > 0 ? text_trimmed_length(text, length) : 0; }

host_pool* engine_pool(const dbms_vector* vector) { return static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL)); }
engine_ctx* engine_of(const dbms_vector* vector) { return static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE)); }

}  // namespace

void key_from_dsn(dbms_key* key, const char* dsn, int32_t length) {
    key_writer w(key);
    w.add(dsn, trimmed(dsn, length));
    w.finish();
}

void key_from_parts(dbms_key* key, const char* base, int32_t base_length, const char* server,
                    int32_t server_length, const char* dbms_name, int32_t dbms_name_length, const char* version,
                    int32_t version_length) {
    key_writer w(key);
    w.add(base, trimmed(base, base_length));
    const std::pair<const char*, int32_t> parts[] = {
        {server, server_length}, {dbms_name, dbms_name_length}, {version, version_length}};
    for (auto [text, length] : parts) {
        const int64_t n = trimmed(text, length);
        w.add("|", 1);
        w.add_number(n);
        w.add(":", 1);
        w.add(text, n);
    }
    w.finish();
}

dbms_info* find_dbms_info(const engine_ctx* ctx, const dbms_key& key) {
    for (dbms_info* info = ctx->dbms_info_list; info; info = info->next) {
        if (info->cache_key[0] == 0) continue;
        const auto stored = static_cast<int64_t>(strnlen(info->cache_key, sizeof info->cache_key));
        if (text_compare_padded(key.text, key.length, info->cache_key, stored) == 0) return info;
    }
    return nullptr;
}

void set_cache_key(dbms_info* info, const dbms_key& key) {
    std::memcpy(info->cache_key, key.text, static_cast<size_t>(key.length));
    info->cache_key[key.length] = 0;
}

dbms_info* new_dbms_info(conn_block* conn) {
    engine_ctx* ctx = engine_of(conn->vector);
    host_pool* pool = engine_pool(conn->vector);
    auto* info = ctx && pool ? static_cast<dbms_info*>(pool_alloc(pool, sizeof(dbms_info), POOL_ZERO)) : nullptr;
    if (!info) {
        conn->error.native_error = X_ENOMEM;
        return nullptr;
    }
    info->next = ctx->dbms_info_list;
    ctx->dbms_info_list = info;
    return info;
}

void discard_dbms_info(conn_block* conn, dbms_info* info) {
    engine_ctx* ctx = engine_of(conn->vector);
    for (dbms_info** link = &ctx->dbms_info_list; *link; link = &(*link)->next) {
        if (*link != info) continue;
        *link = info->next;
        pool_free(engine_pool(conn->vector), info, sizeof(dbms_info));
        return;
    }
}

void release_dbms_info_list(dbms_vector* vector, engine_ctx* ctx) {
    host_pool* pool = engine_pool(vector);
    while (dbms_info* info = ctx->dbms_info_list) {
        ctx->dbms_info_list = info->next;
        pool_free(pool, info, sizeof(dbms_info));
    }
}
