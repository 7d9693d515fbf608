// The per-user token cache of the storage sign-in.
#include "engine/bulk/oauth_token_cache.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bulk/azure_copy_sql.h"
#include "engine/bulk/azure_data_files.h"
#include "engine/bulk/azure_status.h"

namespace {

// Engine name copied into every open record: sizeof DISK bytes, that is eight 16-bit units, padded
// with blanks.
constexpr uint16_t DISK[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};
// Size of the read buffer named in the open record, and of each piece read or written.
constexpr int32_t CACHE_BUFFER = 1024;

// Reinterprets the char16_t units as uint16_t, which has the same width, for the host interfaces.
const uint16_t* p16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// An extension of the toolkit, released at the end of the scope.
template <class T>
struct extension {
    // Stays null when the toolkit is null, has no load_extension, or the load fails; every user
    // checks ext before use.
    T* ext = nullptr;
    // The name is copied to get its length in units for the load call.
    extension(host_toolkit* tk, const char16_t* name) {
        const std::u16string n(name);
        if (tk && tk->ops->load_extension)
            ext = reinterpret_cast<T*>(tk->ops->load_extension(tk, p16(n), static_cast<int32_t>(n.size()), nullptr));
    }
    ~extension() {
        // Released through its own base, and only when loading succeeded.
        if (ext) ext->base.ops->release(&ext->base);
    }
    extension(const extension&) = delete;
    extension& operator=(const extension&) = delete;
};

// The text goes as the one argument of a "%s" format.
void say_raw(host_message_object* mo, ...) {
    // The format has no terminator, so its length 2 is passed with it. The text arrives as the
    // variable argument, so characters such as '%' inside it are printed as they are.
    static const uint16_t format[] = {'%', 's'};
    va_list args;
    va_start(args, mo);
    mo->ops->print(mo, 4, format, 2, args);
    va_end(args);
}

// Encodes UTF-16 as UTF-8. A high surrogate followed by a low one becomes one code point: 0xD83D
// 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written in four bytes. A surrogate
// without its partner is encoded in three bytes as it stands.
std::string utf8_of(const uint16_t* t, int32_t units) {
    std::string out;
    for (int32_t i = 0; i < units; ++i) {
        uint32_t cp = t[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void json_string(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Frees a pool block at the end of the scope.
struct pool_block {
    toolkit_pool* pool;
    void* p = nullptr;
    int64_t n = 0;
    // The n bytes are zeroed before the block goes back to the pool, so plain or sealed text does
    // not stay in freed memory.
    ~pool_block() {
        if (p) {
            std::memset(p, 0, static_cast<size_t>(n));
            pool->ops->free(pool, p);
        }
    }
};

}  // namespace

oauth_cache::~oauth_cache() {
    // Every member, not only the tokens, goes through azsyn_wipe.
    for (std::string* s : {&refresh_token, &device_code, &message, &oauth, &resource}) azsyn_wipe(*s);
}

void oauth_say(host_message_object* messages, const std::string& line) {
    // Nothing is shown without a message object.
    if (messages) say_raw(messages, line.c_str());
}

// Builds the folder or HOME, then "/.zoradls_", USER and ".json"; for example HOME=/home/u with
// USER=k gives /home/u/.zoradls_k.json. An unset USER leaves that part empty, and a given folder
// is used as it stands.
status_t oauth_cache_path(const char* folder, std::string* path) {
    const char* user = std::getenv("USER");
    if (folder && *folder) {
        if (std::strlen(folder) > OAUTH_CACHE_DIR_MAX) return AZ_SETTING_TOO_LONG;
        *path = folder;
    } else {
        const char* home = std::getenv("HOME");
        // Without a folder, HOME must be set and absolute.
        if (!home || home[0] != '/') return X_ENOTSET;
        *path = home;
    }
    *path += "/.zoradls_";
    *path += user ? user : "";
    *path += ".json";
    return 0;
}

// Always writes the five members in this order, separated by commas, with each key and value
// passed through json_string. An empty cache gives
// {"refresh_token":"","device_code":"","message":"","oauth":"","resource":""}.
std::string oauth_cache_json(const oauth_cache& c) {
    std::string out = "{";
    const std::pair<const char*, const std::string*> members[] = {{"refresh_token", &c.refresh_token},
                                                                  {"device_code", &c.device_code},
                                                                  {"message", &c.message},
                                                                  {"oauth", &c.oauth},
                                                                  {"resource", &c.resource}};
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ',';
        first = false;
        json_string(out, key);
        out += ':';
        json_string(out, *value);
    }
    return out + "}";
}

status_t oauth_cache_read(host_toolkit* tk, const std::string& path, host_message_object* messages, oauth_cache* out) {
    *out = oauth_cache{};
    extension<qxioe> ioe(tk, u"qxioe");
    if (!ioe.ext) return QX_NO_EXTENSION;
    const std::u16string p = azsyn_utf16(path);
    ioe_open_record rec{{}, CACHE_BUFFER, IOE_READ};
    std::memcpy(rec.engine, DISK, sizeof DISK);
    int32_t st = 0;
    ioe_file* f = ioe.ext->ops->open(&ioe.ext->base, p16(p), &rec, "token cache", &st);
    // A failed open counts as no cache yet; st is not examined.
    if (!f) return 0;  // no cache yet
    std::string text;
    char piece[CACHE_BUFFER];
    // Reads until read returns nonzero. Bytes delivered with that last call are still kept,
    // because n is checked before rc.
    for (;;) {
        int64_t n = CACHE_BUFFER;
        const int32_t rc = ioe.ext->ops->read(f, piece, &n);
        if (n > 0) text.append(piece, static_cast<size_t>(n));
        if (rc) break;
    }
    ioe.ext->ops->close(f);
    // Zeroes the stack buffer that held the last piece of the file's text.
    std::memset(piece, 0, sizeof piece);

    // Used for every failure after the file was read: reports the status and the path, wipes the
    // text, and returns the status.
    auto fatal = [&](status_t rc) {
        char line[64];
        std::snprintf(line, sizeof line, "Fatal error (0x%X) attempting to parse ADLS cache file:",
                      static_cast<unsigned>(rc));
        oauth_say(messages, line + path);
        azsyn_wipe(text);
        return rc;
    };
    // Text that begins with the protect marker is first unprotected through qxfauth; any other
    // text goes to the parser as it is.
    if (text.starts_with(FAUTH_PROTECT_MARKER)) {
        extension<qxfauth> fauth(tk, u"qxfauth");
        if (!fauth.ext) return fatal(QX_NO_EXTENSION);
        auto unprotect = reinterpret_cast<fauth_protect_fn>(fauth.ext->ops->lookup(&fauth.ext->base, "qxfauthUnprotect", &st));
        if (!unprotect) return fatal(st);
        toolkit_pool* pool = tk->ops->create_pool(tk, nullptr, 0, "token cache");
        if (!pool) return QX_NO_MEMORY;
        status_t rc;
        {
            // The inner scope zeroes and frees the plain block before its pool is released.
            pool_block plain{pool};
            rc = unprotect(pool, text.data(), static_cast<int64_t>(text.size()), &plain.p, &plain.n);
            // The protected text is wiped whether or not unprotect succeeded; only on success is
            // it replaced by the plain text.
            azsyn_wipe(text);
            if (!rc) text.assign(static_cast<const char*>(plain.p), static_cast<size_t>(plain.n));
        }
        pool->ops->release(pool);
        if (rc) return fatal(rc);
    }
    extension<qxejson> json(tk, u"qxejson");
    if (!json.ext) return fatal(QX_NO_EXTENSION);
    ejson_parser* parser = json.ext->ops->create_parser(&json.ext->base, 20, 256, nullptr);
    if (!parser) return fatal(QX_NO_MEMORY);
    status_t rc = json.ext->ops->parse(parser, text.data(), static_cast<int64_t>(text.size()));
    if (!rc) {
        // resource is written by oauth_cache_write but not read back here, so it is always empty
        // after a read.
        const std::pair<const char*, std::string*> members[] = {{"$.refresh_token", &out->refresh_token},
                                                                {"$.device_code", &out->device_code},
                                                                {"$.message", &out->message},
                                                                {"$.oauth", &out->oauth}};
        for (const auto& [query, target] : members) {
            ejson_text v{};
            // A member the query does not find leaves its target empty.
            if (json.ext->ops->query(parser, query, &v) == 0) *target = utf8_of(v.text, v.units);
        }
    }
    // The parser is released before the status is judged, so it goes on both outcomes.
    json.ext->ops->release(parser);
    if (rc) return fatal(rc);
    azsyn_wipe(text);
    return 0;
}

// Turns the cache into JSON, seals it with qxfauthProtect, writes the sealed bytes to a file
// opened owner-only, then sets the file's security. Both extensions and both functions must be
// present before any work is done; messages is unused.
status_t oauth_cache_write(host_toolkit* tk, const std::string& path, host_message_object* /*messages*/,
                           const oauth_cache& cache) {
    extension<qxioe> ioe(tk, u"qxioe");
    extension<qxfauth> fauth(tk, u"qxfauth");
    if (!ioe.ext || !fauth.ext) return QX_NO_EXTENSION;
    int32_t st = 0;
    auto protect = reinterpret_cast<fauth_protect_fn>(fauth.ext->ops->lookup(&fauth.ext->base, "qxfauthProtect", &st));
    auto secure = reinterpret_cast<fauth_set_security_fn>(
        fauth.ext->ops->lookup(&fauth.ext->base, "qxfauthSetFileSecurity", &st));
    // st holds the status of the later lookup; QX_NOT_FOUND is returned when that status is zero.
    if (!protect || !secure) return st ? st : QX_NOT_FOUND;
    toolkit_pool* pool = tk->ops->create_pool(tk, nullptr, 0, "token cache");
    if (!pool) return QX_NO_MEMORY;
    status_t rc = 0;
    {
        // The plain JSON lives only in this scope and is wiped right after sealing.
        std::string json = oauth_cache_json(cache);
        pool_block sealed{pool};
        rc = protect(pool, json.data(), static_cast<int64_t>(json.size()), &sealed.p, &sealed.n);
        azsyn_wipe(json);
        if (!rc) {
            const std::u16string p = azsyn_utf16(path);
            // Owner-only from its creation: no moment where others may read it.
            ioe_open_record rec{{}, CACHE_BUFFER, IOE_WRITE_OWNER_ONLY};
            std::memcpy(rec.engine, DISK, sizeof DISK);
            ioe_file* f = ioe.ext->ops->open(&ioe.ext->base, p16(p), &rec, "token cache", &st);
            if (!f) {
                // A failed open that gives no status is reported as QX_IO_FAILED.
                rc = st ? st : QX_IO_FAILED;
            } else {
                rc = azsyn_write_file(ioe.ext, f, sealed.p, sealed.n, CACHE_BUFFER);
                // Once opened, the file is always closed; the close status counts only when the
                // write succeeded.
                const status_t closed = ioe.ext->ops->close(f);
                if (!rc) rc = closed;
                const uint8_t zeros[24] = {};
                // Security is set only after a whole write and a clean close.
                if (!rc) rc = secure(p16(p), static_cast<int32_t>(p.size()), 7, zeros, nullptr);
            }
        }
    }
    // The pool is released on every path that created it.
    pool->ops->release(pool);
    return rc;
}
