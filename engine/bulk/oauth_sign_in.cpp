// The device-code sign-in of the storage connection.
#include "engine/bulk/oauth_sign_in.h"

#include <cstdio>
#include <cstring>

#include "engine/bulk/azure_copy_sql.h"
#include "engine/bulk/azure_status.h"
#include "engine/bulk/oauth_token_cache.h"
#include "engine/core/storage_settings.h"

namespace {

// Builds a 128-byte line from the action and the status in hex; for example "request device code"
// with 0x1F gives "Unknown error attempting to request device code 0x1F". snprintf cuts a longer
// line, and oauth_say drops it when there is no message object.
void say_status(host_message_object* mo, const char* what, status_t rc) {
    char line[128];
    std::snprintf(line, sizeof line, "Unknown error attempting to %s 0x%X", what, static_cast<unsigned>(rc));
    oauth_say(mo, line);
}

// The sign-in waits on the user: the toolkit is asked to bring the host log
// up to date, then the load fails as pending with the instructions shown.
status_t pending(host_toolkit* tk) {
    // No flush is asked for without a toolkit, a current_context operation or a context.
    // QX_SIGNIN_PENDING comes back in every case, so the result never depends on the flush.
    host_context_object* cx = tk && tk->ops->current_context ? tk->ops->current_context(tk) : nullptr;
    if (cx) {
        context_request req{};
        req.code = CONTEXT_FLUSH_LOG;
        cx->ops->request(cx, &req);
    }
    return QX_SIGNIN_PENDING;
}

// Replaces the cache with an all-empty record, so the next sign-in finds neither a device code nor
// a refresh token and asks for a new device code.
status_t write_empty(oauth_token_state* s) { return oauth_cache_write(s->tk, s->cache_path, s->messages, oauth_cache{}); }

}  // namespace

// Both token strings pass through azsyn_wipe when the state ends; cache_path and the borrowed
// toolkit and message pointers are left alone.
oauth_token_state::~oauth_token_state() {
    azsyn_wipe(refresh_token);
    azsyn_wipe(access_token);
}

// Refresh callback, with the state as context. A null result empties the cache. Otherwise the new
// refresh token replaces the state's, and refresh token, access token and resource go to the cache
// with device_code and message empty, which ends any pending device-code wait. Null texts become
// empty strings, and the result is the cache write's status.
int32_t oauth_on_token_refreshed(void* context, const oauth_token_result* result) {
    auto* s = static_cast<oauth_token_state*>(context);
    if (!result) return write_empty(s);
    s->refresh_token = result->refresh_token ? result->refresh_token : "";
    oauth_cache c;
    c.refresh_token = s->refresh_token;
    c.oauth = result->access_token ? result->access_token : "";
    c.resource = result->resource ? result->resource : "";
    return oauth_cache_write(s->tk, s->cache_path, s->messages, c);
}

// Device-code callback: the instructions go to the user and into the cache with the code, and the
// tokens stay empty, so the next oauth_sign_in takes the submit branch with this code. The write's
// status is dropped and the two integer arguments are unused; the answer is always
// QX_SIGNIN_PENDING.
int32_t oauth_on_device_code(void* context, int64_t, int64_t, const char* device_code, const char* message) {
    auto* s = static_cast<oauth_token_state*>(context);
    oauth_say(s->messages, message ? message : "");
    oauth_cache c;
    c.device_code = device_code ? device_code : "";
    c.message = message ? message : "";
    oauth_cache_write(s->tk, s->cache_path, s->messages, c);
    return QX_SIGNIN_PENDING;
}

// The cache picks one of four paths: a stored device code is submitted; with no refresh token a
// new device code is requested; a stored access token is used without a call; otherwise the
// refresh token is exchanged. For example, a cache holding only a refresh token takes the last
// path.
status_t oauth_sign_in(const oauth_sign_in_args& a, oauth_token_state* s, adls_client** client) {
    *client = nullptr;
    // An absent or empty tenant fails before the state is filled or the cache is read.
    if (!a.tenant || !*a.tenant) return QX_NO_TENANT;
    // Cut, either would sign in elsewhere or keep tokens elsewhere.
    if (std::strlen(a.tenant) > OAUTH_TENANT_MAX) return AZ_SETTING_TOO_LONG;
    s->tk = a.tk;
    s->messages = a.connection->messages;
    // A folder that is too long, or an unusable HOME, ends the sign-in before any file is read.
    if (const status_t rc = oauth_cache_path(a.cache_folder, &s->cache_path)) return rc;

    oauth_cache cached;
    // A missing cache file reads as empty members and 0, which leads to the device-code request
    // below.
    if (const status_t rc = oauth_cache_read(a.tk, s->cache_path, s->messages, &cached)) return rc;
    s->refresh_token = cached.refresh_token;

    // Subtracting one leaves out the terminating unit. The string is built once, on first use.
    static const std::u16string default_scope(AZURE_STORAGE_SCOPE, AZURE_STORAGE_SCOPE + sizeof AZURE_STORAGE_SCOPE - 1);
    const std::u16string& scope = a.scope && !a.scope->empty() ? *a.scope : default_scope;
    oauth_request req{};
    // An empty or absent client id goes as null. The pointer into the caller's string must stay
    // valid while req is in use.
    req.client_id = a.client_id && !a.client_id->empty() ? reinterpret_cast<const uint16_t*>(a.client_id->c_str()) : nullptr;
    req.scope = reinterpret_cast<const uint16_t*>(scope.c_str());
    req.tenant = a.tenant;
    req.flag_byte = 1;
    // req.context is the state, so the state must outlive this request and the client that keeps
    // it.
    req.context = s;
    req.on_refreshed = &oauth_on_token_refreshed;
    req.on_device_code = &oauth_on_device_code;

    oauth_token_result result{};
    bool fill = true;
    auto take = [&](const oauth_token_result& r) {
        s->access_token = r.access_token ? r.access_token : "";
        s->refresh_token = r.refresh_token ? r.refresh_token : "";
    };
    if (!cached.device_code.empty()) {
        const status_t rc = a.azure->ops->request(&a.azure->base, &req, OAUTH_SUBMIT_CODE, cached.device_code.c_str(), &result);
        // Still waiting for the user: the cached instructions are shown again and the cache stays,
        // so the next try submits the same code.
        if (rc == QX_SIGNIN_PENDING) {
            oauth_say(s->messages, cached.message);
            return pending(a.tk);
        }
        // Any other failure empties the cache, which drops the device code, so the next sign-in
        // starts over with a new request.
        if (rc) {
            say_status(s->messages, "submit device code", rc);
            write_empty(s);
            return rc;
        }
        take(result);
    } else if (cached.refresh_token.empty()) {
        const status_t rc = a.azure->ops->request(&a.azure->base, &req, OAUTH_REQUEST_CODE, nullptr, &result);
        // The device-code callback has already shown the new instructions and cached the code.
        if (rc == QX_SIGNIN_PENDING) return pending(a.tk);
        if (rc) {
            say_status(s->messages, "request device code", rc);
            return rc;
        }
        // Tokens that arrive with a new device code come through the refresh
        // callback; the connection record stays as it is.
        fill = false;
    } else if (!cached.oauth.empty()) {
        // No service call: the cached access token is used, and the cached refresh token is
        // already in the state.
        s->access_token = cached.oauth;
    } else {
        const status_t rc = a.azure->ops->request(&a.azure->base, &req, OAUTH_REFRESH, cached.refresh_token.c_str(), &result);
        // A failed refresh empties the cache, so the same refresh token is not tried again and the
        // next sign-in requests a device code.
        if (rc) {
            say_status(s->messages, "refresh the oAuth Token", rc);
            write_empty(s);
            return rc;
        }
        take(result);
    }
    // The connection record points into the state's strings, which therefore must not change or
    // end while the record is in use.
    if (fill) {
        a.connection->access_token = s->access_token.c_str();
        a.connection->refresh_token = s->refresh_token.c_str();
    }
    adls_client* c = a.azure->ops->create_client(&a.azure->base, a.connection);
    // The storage refuses a client for names it cannot place.
    if (!c) return QX_BAD_ARGUMENT;
    // The client receives the request, with its callbacks and state, and then the refresh token.
    // If either step fails the client is released and *client stays null.
    status_t rc = c->ops->set_value(c, ADLS_SET_REQUEST, &req);
    if (!rc) rc = c->ops->set_value(c, ADLS_SET_REFRESH_TOKEN, s->refresh_token.c_str());
    if (rc) {
        c->ops->release(c);
        return rc;
    }
    *client = c;
    return 0;
}
