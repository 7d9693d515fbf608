// Parsing a library's or a table's option text into a new record of its
// own pool: DRAVELLO's own options first, the driver's through its slots.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_options.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/option_snapshots.h"
#include "platform/dravello/option_tokenizer.h"

namespace {

constexpr int32_t k_pool_initial = 16384;
constexpr int32_t k_pool_extent = 8192;
constexpr int32_t k_pool_kind = 2;

// What differs between the two levels.
struct option_level {
    int driver_parse_slot;
    int driver_default_slot;
    int32_t (*dravello_defaults)(optpair* pair);
};
constexpr option_level k_libname_level{SLOT_DULIBPAR, SLOT_DULIBDFLT, dravello_libname_defaults};
constexpr option_level k_dataset_level{SLOT_DUDSPAR, SLOT_DUDSDFLT, dravello_dataset_defaults};

int32_t split_text(const char* text, int32_t length, std::vector<option_token>* tokens) {
    int32_t position = 0;
    int32_t rc = 0;
    const void* nul = text && length > 0 ? std::memchr(text, 0, static_cast<size_t>(length)) : nullptr;
    if (nul) {
        rc = OPT_NULBYTE;
        position = static_cast<int32_t>(static_cast<const char*>(nul) - text) + 1;
    } else {
        try {
            rc = tokenize_options(text, length, tokens, &position);
        } catch (const std::bad_alloc&) {
            return X_ENOMEM;
        }
    }
    if (rc != 0) {
        const std::string where = std::to_string(position);
        host_call<svc::set_msg_params>(module_host(), 1, where.c_str(), static_cast<int32_t>(where.size()));
    }
    return rc;
}

int32_t new_pool(host_pool** pool) {
    *pool = nullptr;
    const host_vector* hv = module_host();
    const int32_t rc = host_call<svc::pool_create>(hv, pool, k_pool_initial, k_pool_extent, k_pool_kind, hv->task);
    if (rc != 0) return rc;
    return *pool ? 0 : X_ENOMEM;
}

int32_t secret_word(const optentry& secret) {
    const char* name = secret.names[0];
    host_call<svc::set_msg_params>(module_host(), 1, name, static_cast<int32_t>(std::strlen(name)));
    return OPT_SECRETWORD;
}

// Each option into DRAVELLO's table or, through the driver's slot, into the
// driver's; then both levels' defaults.
int32_t parse_into(dbms_vector* vector, const option_level& level, const std::vector<option_token>& tokens,
                   optpair* pair, conn_block* library, int32_t context) {
    const auto driver_parse = vector->op<du_optparse_fn>(level.driver_parse_slot);
    const auto driver_defaults = vector->op<du_optdflt_fn>(level.driver_default_slot);
    if (!driver_parse || !driver_defaults) return X_ENOSUP;
    const optentry* bare_secret = nullptr;  // the secret option whose unquoted value came last
    for (const option_token& token : tokens) {
        const auto name_length = static_cast<int32_t>(token.name.size());
        const auto value_length = static_cast<int32_t>(token.value.size());
        if (bare_secret && !token.value_given) return secret_word(*bare_secret);
        const int32_t own = find_option(pair->dravello_table, pair->dravello_count, token.name.data(), name_length);
        const optentry* entry = nullptr;
        int32_t rc = 0;
        if (own >= 0) {
            entry = &pair->dravello_table[own];
            rc = store_option_value(&pair->dravello_table[own], pair->pool, vector, token.value.data(), value_length,
                                    token.value_given, true);
        } else {
            option_msg_record msg{};
            option_parse_request request{};
            request.conn = library;
            request.context = context;
            request.option_index = -1;
            request.msg = &msg;
            request.name = token.name.data();
            request.name_length = name_length;
            request.value = token.value.data();
            request.value_length = value_length;
            request.value_given = token.value_given ? 1 : 0;
            request.vector = vector;
            rc = driver_parse(&request, pair, vector);
            if (request.table && request.option_index >= 0 && request.option_index < request.entry_count)
                entry = &request.table[request.option_index];
        }
        // An unknown name right after a bare secret value may be the rest of it.
        if (rc == OPT_UNKNOWN && bare_secret) return secret_word(*bare_secret);
        if (status_failed(rc)) return rc;
        const bool secret = entry && (entry->flags & OPTF_SECRET) != 0;
        bare_secret = secret && token.value_given && !token.quoted ? entry : nullptr;
    }
    int32_t rc = level.dravello_defaults(pair);
    if (rc == 0) rc = driver_defaults(pair);
    return status_failed(rc) ? rc : 0;
}

bool connection_is_unique(const optpair& pair) {
    const optentry& entry = pair.dravello_table[DV_LIB_CONNECTION];
    return entry.value && entry.value->value.text && dv_same_word(entry.value->value.text, entry.value->value.length,
                                                                    "UNIQUE", 6);
}

void destroy_pool(host_pool* pool) {
    if (pool) host_call<svc::pool_destroy>(module_host(), pool);
}

}  // namespace

int32_t library_options(dbms_vector* vector, const char* text, int32_t length, int32_t context, conn_block** out) {
    if (!out || !vector) return HOST_EBADARG;
    *out = nullptr;
    std::vector<option_token> tokens;
    int32_t rc = split_text(text, length, &tokens);
    if (rc != 0) return rc;

    host_pool* pool = nullptr;
    rc = new_pool(&pool);
    if (rc != 0) return rc;
    auto* conn = static_cast<conn_block*>(pool_alloc(pool, sizeof(conn_block), POOL_ZERO));
    if (!conn) rc = X_ENOMEM;
    if (rc == 0) {
        conn->pool = pool;
        conn->vector = vector;
        conn->libname_opts.pool = pool;
        rc = build_dravello_libname_opts(&conn->libname_opts);
    }
    if (rc == 0) rc = parse_into(vector, k_libname_level, tokens, &conn->libname_opts, nullptr, context);
    if (rc == 0) rc = take_library_snapshot(vector, conn);
    if (rc != 0) {
        destroy_pool(pool);
        return rc;
    }
    conn->unique_connection = connection_is_unique(conn->libname_opts) ? 1 : 0;
    *out = conn;
    return 0;
}

int32_t dataset_options(dbms_vector* vector, conn_block* library, const char* text, int32_t length, stmt_ctx** out) {
    if (!out || !vector) return HOST_EBADARG;
    *out = nullptr;
    std::vector<option_token> tokens;
    int32_t rc = split_text(text, length, &tokens);
    if (rc != 0) return rc;

    host_pool* pool = nullptr;
    rc = new_pool(&pool);
    if (rc != 0) return rc;
    auto* ctx = static_cast<stmt_ctx*>(pool_alloc(pool, sizeof(stmt_ctx), POOL_ZERO));
    if (!ctx) rc = X_ENOMEM;
    if (rc == 0) {
        ctx->conn = library;
        ctx->pool = pool;
        ctx->dataset_opts.pool = pool;
        rc = build_dravello_dataset_opts(&ctx->dataset_opts);
    }
    if (rc == 0) rc = parse_into(vector, k_dataset_level, tokens, &ctx->dataset_opts, library, 0);
    if (rc == 0) rc = take_open_snapshots(vector, ctx);
    if (rc != 0) {
        destroy_pool(pool);
        return rc;
    }
    *out = ctx;
    return 0;
}

void release_dataset(dbms_vector* /*vector*/, stmt_ctx* ctx) {
    if (!ctx) return;
    release_open_snapshots(ctx);
    destroy_pool(ctx->pool);
}

void release_library(dbms_vector* /*vector*/, conn_block* library) {
    if (!library) return;
    release_library_snapshot(library);
    destroy_pool(library->pool);
}
