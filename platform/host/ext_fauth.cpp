// qxfauth: owner-only files and the per-user data protection (AES-256-GCM
// under a key kept in the owner-only file $HOME/.zor/user.key).
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/extensions.h"
#include "platform/host/utf16_text.h"

namespace standin::ext {
namespace {

// 32 bytes for AES-256, a 12-byte GCM nonce and a 16-byte tag. MARKER_BYTES leaves out the
// literal's terminator.
constexpr size_t KEY_BYTES = 32;
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
constexpr size_t MARKER_BYTES = sizeof FAUTH_PROTECT_MARKER - 1;

// Accepts only mode 7 and ignores the last two arguments. The UTF-16 path is converted to UTF-8
// and the file is set to owner read/write.
int32_t set_security(const uint16_t* path, int32_t units, int32_t mode, const uint8_t*, host_message_object*) {
    if (!path || units <= 0 || mode != 7) return QX_BAD_ARGUMENT;
    const std::string p = detail::utf8_of(path, static_cast<size_t>(units));
    return ::chmod(p.c_str(), 0600) == 0 ? 0 : QX_IO_FAILED;
}

// The user's key: read, or made once (folder 0700, file 0600, created
// exclusively so two first uses cannot both write it).
bool user_key(unsigned char key[KEY_BYTES]) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    const std::string dir = std::string(home) + "/.zor";
    ::mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/user.key";
    // O_NOFOLLOW makes the open fail when the key path is a symbolic link.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        unsigned char fresh[KEY_BYTES];
        if (RAND_bytes(fresh, KEY_BYTES) != 1) return false;
        // If another process created the file after the first open failed, O_EXCL makes this open
        // fail. The code then falls through and reads that process's key.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool ok = ::write(fd, fresh, KEY_BYTES) == static_cast<ssize_t>(KEY_BYTES);
            ::close(fd);
            OPENSSL_cleanse(fresh, KEY_BYTES);
            if (!ok) return false;
        }
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
    }
    struct stat st{};
    // The key is used only when the file belongs to the calling user, has no group or other
    // permission bits, and yields all 32 bytes.
    const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
                    ::read(fd, key, KEY_BYTES) == static_cast<ssize_t>(KEY_BYTES);
    ::close(fd);
    return ok;
}

// Frees the context on every return path; ctx may be null, so the callers check it.
struct cipher {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~cipher() { EVP_CIPHER_CTX_free(ctx); }
};

// Allocates one zeroed byte beyond the data, so a zero byte follows the copy. Returns null when
// the pool fails.
void* pool_copy(toolkit_pool* pool, const std::vector<unsigned char>& bytes) {
    void* out = pool->ops->allocate(pool, static_cast<int64_t>(bytes.size() + 1), TKPOOL_ZERO);
    if (out) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// Output layout is marker, nonce, ciphertext the same length as the input, then tag. For example,
// 5 input bytes give MARKER_BYTES + 12 + 5 + 16 bytes.
int32_t protect(toolkit_pool* pool, const void* in, int64_t in_bytes, void** out, int64_t* out_bytes) {
    unsigned char key[KEY_BYTES];
    if (!pool || in_bytes < 0 || !user_key(key)) return QX_IO_FAILED;
    std::vector<unsigned char> sealed(MARKER_BYTES + NONCE_BYTES + static_cast<size_t>(in_bytes) + TAG_BYTES);
    std::memcpy(sealed.data(), FAUTH_PROTECT_MARKER, MARKER_BYTES);
    unsigned char* nonce = sealed.data() + MARKER_BYTES;
    unsigned char* body = nonce + NONCE_BYTES;
    cipher c;
    int n = 0, tail = 0;
    // Each call draws a fresh random nonce. The tag is written right after the ciphertext, at body
    // + in_bytes.
    const bool ok = c.ctx && RAND_bytes(nonce, NONCE_BYTES) == 1 &&
                    EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_EncryptUpdate(c.ctx, body, &n, static_cast<const unsigned char*>(in),
                                      static_cast<int>(in_bytes)) == 1 &&
                    EVP_EncryptFinal_ex(c.ctx, body + n, &tail) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, TAG_BYTES, body + in_bytes) == 1;
    OPENSSL_cleanse(key, KEY_BYTES);
    if (!ok) return QX_IO_FAILED;
    *out = pool_copy(pool, sealed);
    *out_bytes = static_cast<int64_t>(sealed.size());
    return *out ? 0 : QX_NO_MEMORY;
}

// Input shorter than marker, nonce and tag, or input without the marker, is rejected as
// QX_BAD_ARGUMENT before the key is read.
int32_t unprotect(toolkit_pool* pool, const void* in, int64_t in_bytes, void** out, int64_t* out_bytes) {
    const auto* p = static_cast<const unsigned char*>(in);
    if (!pool || in_bytes < static_cast<int64_t>(MARKER_BYTES + NONCE_BYTES + TAG_BYTES) ||
        std::memcmp(p, FAUTH_PROTECT_MARKER, MARKER_BYTES) != 0)
        return QX_BAD_ARGUMENT;
    unsigned char key[KEY_BYTES];
    if (!user_key(key)) return QX_IO_FAILED;
    const unsigned char* nonce = p + MARKER_BYTES;
    const unsigned char* body = nonce + NONCE_BYTES;
    const int body_bytes = static_cast<int>(in_bytes - static_cast<int64_t>(MARKER_BYTES + NONCE_BYTES + TAG_BYTES));
    // The extra byte keeps data() usable when the body is empty; it is trimmed off after
    // decryption.
    std::vector<unsigned char> plain(static_cast<size_t>(body_bytes) + 1);
    cipher c;
    int n = 0, tail = 0;
    // The tag must be set before the final step, which fails on a mismatch. A wrong key and
    // altered data both end as QX_PARSE_FAILED.
    const bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_DecryptUpdate(c.ctx, plain.data(), &n, body, body_bytes) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, TAG_BYTES,
                                        const_cast<unsigned char*>(body + body_bytes)) == 1 &&
                    EVP_DecryptFinal_ex(c.ctx, plain.data() + n, &tail) == 1;
    OPENSSL_cleanse(key, KEY_BYTES);
    if (!ok) return QX_PARSE_FAILED;
    plain.resize(static_cast<size_t>(body_bytes));
    *out = pool_copy(pool, plain);
    // The local plaintext is wiped once it has been copied into the pool.
    OPENSSL_cleanse(plain.data(), plain.size());
    *out_bytes = body_bytes;
    return *out ? 0 : QX_NO_MEMORY;
}

// A null or unknown name sets QX_NOT_FOUND and returns null.
void* f_lookup(host_extension*, const char* name, int32_t* status) {
    *status = 0;
    const std::string n(name ? name : "");
    if (n == "qxfauthSetFileSecurity") return reinterpret_cast<void*>(&set_security);
    if (n == "qxfauthProtect") return reinterpret_cast<void*>(&protect);
    if (n == "qxfauthUnprotect") return reinterpret_cast<void*>(&unprotect);
    *status = QX_NOT_FOUND;
    return nullptr;
}

struct fauth_ext {
    qxfauth head;
};
// Casts the extension pointer back to the wrapper allocated by new_qxfauth, whose address it
// shares.
void release(host_extension* e) { delete reinterpret_cast<fauth_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxfauth_ops k_ops = {&f_lookup};

}  // namespace

host_extension* new_qxfauth() { return &(new fauth_ext{{{&k_ext}, &k_ops}})->head.base; }

}  // namespace standin::ext
