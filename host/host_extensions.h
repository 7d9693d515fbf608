// Extensions the host toolkit loads by name (host_toolkit_ops::load_extension)
// for the Azure Synapse loader: each is a record whose first word is its
// operation table. Strings are UTF-16 unless noted; statuses are toolkit
// statuses (0 = success).
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_message_object.h"
#include "host/host_objects.h"

struct host_extension;
struct host_extension_ops {
    void (*release)(host_extension* ext);
};
// Every extension begins with the common table; the named interface below
// follows it in the same record.
struct host_extension {
    const host_extension_ops* ops;
};

inline constexpr int32_t QX_END_OF_DATA = static_cast<int32_t>(0x803FC064u);
inline constexpr int32_t QX_END_OF_FILE = static_cast<int32_t>(0x80BFE80Au);
inline constexpr int32_t QX_NO_MEMORY = static_cast<int32_t>(0x803FC002u);
inline constexpr int32_t QX_NOT_FOUND = static_cast<int32_t>(0x80BFE801u);   // no such file or path
inline constexpr int32_t QX_NO_EXTENSION = static_cast<int32_t>(0x803FC190u);
inline constexpr int32_t QX_IO_FAILED = static_cast<int32_t>(0x80BFE802u);   // a read, write or removal failed
inline constexpr int32_t QX_BAD_ARGUMENT = static_cast<int32_t>(0x80BFE803u);
inline constexpr int32_t QX_PARSE_FAILED = static_cast<int32_t>(0x80BFE804u);
inline constexpr int32_t QX_AUTH_FAILED = static_cast<int32_t>(0x97BFF813u);  // token refused or expired
inline constexpr int32_t QX_SIGNIN_PENDING = static_cast<int32_t>(0x97BFF811u);
inline constexpr int32_t QX_NO_TENANT = static_cast<int32_t>(0x97BFF812u);
inline constexpr int32_t QX_DEVICE_CODE_REFUSED = static_cast<int32_t>(0x97BFF814u);

// ---- qxazure: device-code sign-in and the ADLS Gen2 file-system client ----

// The request record of a sign-in (80 bytes, eight-byte fields).
struct oauth_token_result;
using oauth_refreshed_fn = int32_t (*)(void* context, const oauth_token_result* result);
using oauth_device_code_fn = int32_t (*)(void* context, int64_t unused1, int64_t unused2, const char* device_code,
                                         const char* message);
struct oauth_request {
    const uint16_t* client_id;  // or null: the stand-in's own
    uint64_t reserved1;
    uint64_t reserved2;
    const uint16_t* scope;
    const char* tenant;   // session encoding, NUL-terminated
    uint64_t flag_byte;   // 1
    void* context;
    oauth_refreshed_fn on_refreshed;
    uint64_t reserved8;
    oauth_device_code_fn on_device_code;
};
static_assert(sizeof(oauth_request) == 80);
static_assert(offsetof(oauth_request, tenant) == 32 && offsetof(oauth_request, on_device_code) == 72);

// A token result: the fourth, fifth and sixth fields are read.
struct oauth_token_result {
    uint64_t reserved[3];
    const char* access_token;
    const char* refresh_token;
    const char* resource;
    uint64_t reserved6[2];
};
static_assert(offsetof(oauth_token_result, access_token) == 24);
static_assert(offsetof(oauth_token_result, resource) == 40);

inline constexpr int32_t OAUTH_REFRESH = 1;
inline constexpr int32_t OAUTH_REQUEST_CODE = 2;
inline constexpr int32_t OAUTH_SUBMIT_CODE = 3;

// The connection record a client is created from (eight eight-byte fields).
struct adls_connection {
    const uint16_t* account;
    const uint16_t* dns_suffix;
    const uint16_t* file_system;
    uint64_t reserved3;
    const char* access_token;
    uint64_t reserved5;
    host_message_object* messages;
    const char* refresh_token;
};
static_assert(sizeof(adls_connection) == 64);

// Parameters of a file created for writing.
struct adls_write_params {
    int64_t total_size;  // 0 when unknown
    uint32_t timeout_seconds;
    uint32_t block_size;  // 1,048,576
    uint64_t reserved[2];
};

struct adls_list {
    int32_t count;
    const char* const* paths;  // full UTF-8 paths, from the file system's root ("/dir/file")
};

struct adls_writer;
struct adls_writer_ops {
    int32_t (*write)(adls_writer* w, const void* bytes, int64_t count);
    // 0 only when the file is stored; the writer is gone either way.
    int32_t (*close)(adls_writer* w);
};
struct adls_writer {
    const adls_writer_ops* ops;
};

struct adls_reader;
struct adls_reader_ops {
    // 0 and the bytes, or QX_END_OF_DATA at the end (possibly with the last bytes).
    int32_t (*read)(adls_reader* r, void* buffer, int64_t capacity, int64_t* count);
    void (*close)(adls_reader* r);
};
struct adls_reader {
    const adls_reader_ops* ops;
};

inline constexpr int32_t ADLS_SET_REFRESH_TOKEN = 102;
inline constexpr int32_t ADLS_SET_REQUEST = 103;
inline constexpr int32_t ADLS_PATH_BYTES = 259;

struct adls_client;
struct adls_client_ops {
    int32_t (*set_value)(adls_client* c, int32_t which, const void* value);
    adls_writer* (*create_file)(adls_client* c, const char* path, const adls_write_params* params, int32_t* status);
    // The entries under a directory (files and directories, not recursive);
    // a path naming one file lists that file. Null with a status on failure.
    adls_list* (*list)(adls_client* c, const char* path, uint32_t timeout_seconds, int32_t* status);
    void (*list_release)(adls_client* c, adls_list* list);
    adls_reader* (*open_file)(adls_client* c, const char* path, uint32_t timeout_seconds, int32_t* status);
    int32_t (*remove)(adls_client* c, const char* path, int32_t recursive, uint32_t timeout_seconds);
    void (*release)(adls_client* c);
};
struct adls_client {
    const adls_client_ops* ops;
};

struct qxazure_ops {
    int32_t (*request)(host_extension* ext, const oauth_request* request, int32_t mode, const char* code_or_token,
                       oauth_token_result* result);
    adls_client* (*create_client)(host_extension* ext, const adls_connection* connection);
};
struct qxazure {
    host_extension base;
    const qxazure_ops* ops;
};

// ---- qxstring: growable UTF-16 strings -----------------------------------
//
// A text's length counts the code units of its encoding: bytes for the byte
// encodings (20 UTF-8, the session's), UTF-16 units for 25. Positions and
// counts are UTF-16 units. A failed change leaves the string as it was.
struct qx_string;
struct qx_bytes {  // from the caller's pool, NUL-terminated; freed by the caller
    char* text;
    int64_t bytes;
};
struct qx_string_ops {
    int32_t (*assign_text)(qx_string* s, const void* text, int64_t length, int32_t encoding);
    int32_t (*append_text)(qx_string* s, const void* text, int64_t length, int32_t encoding);
    int32_t (*assign_string)(qx_string* s, const qx_string* other);
    int32_t (*append_string)(qx_string* s, const qx_string* other);
    bool (*starts_with)(const qx_string* s, const uint16_t* text, int32_t units);
    bool (*ends_with)(const qx_string* s, const uint16_t* text, int32_t units);
    // The first occurrence at or after from: 0 and its position, or QX_NOT_FOUND.
    int32_t (*find)(const qx_string* s, const uint16_t* text, int32_t units, int32_t from, int32_t* position);
    // A new string of count units from start (the caller releases it).
    int32_t (*substring)(const qx_string* s, int32_t start, int32_t count, qx_string** result);
    // Every occurrence of a nonempty text, left to right, never rescanning a replacement.
    int32_t (*replace_all)(qx_string* s, const uint16_t* from, int32_t from_units, const uint16_t* to,
                           int32_t to_units);
    int32_t (*insert)(qx_string* s, int32_t position, const uint16_t* text, int32_t units);
    int32_t (*convert)(const qx_string* s, qx_bytes* result, toolkit_pool* pool, int32_t encoding);
    // The string's buffers are wiped before they go: a string may have held a secret.
    void (*release)(qx_string* s);
};
struct qx_string {
    const qx_string_ops* ops;
    const uint16_t* text;  // NUL-terminated; valid until the string next changes
    int32_t units;
};
struct qxstring_ops {
    // (pool, 0, 0, 1) → an empty string, or null.
    qx_string* (*create_string)(host_extension* ext, toolkit_pool* pool, int64_t reserved1, int64_t reserved2,
                                int32_t one);
};
struct qxstring {
    host_extension base;
    const qxstring_ops* ops;
};

// ---- qxioe: host files --------------------------------------------------

inline constexpr int32_t IOE_READ = 1;
inline constexpr int32_t IOE_WRITE = 2;          // sequential write (appends to an existing file)
inline constexpr int32_t IOE_WRITE_REPLACE = 3;  // replaces the file
// Replaces the file, which is created readable and writable by its owner
// only before any byte is written (token cache).
inline constexpr int32_t IOE_WRITE_OWNER_ONLY = 4;

struct ioe_open_record {
    uint16_t engine[8];  // "DISK    "
    int32_t buffer_size;
    int32_t mode;        // IOE_*
};
struct ioe_file;
struct qxioe_ops {
    // The size of the file in bytes, or -1 with a status.
    int64_t (*file_size)(host_extension* ext, const uint16_t* path, int32_t* status);
    ioe_file* (*open)(host_extension* ext, const uint16_t* path, const ioe_open_record* record,
                      const char* description, int32_t* status);
    // In: at most count bytes; out: the bytes read. QX_END_OF_DATA at the end.
    int32_t (*read)(ioe_file* f, void* buffer, int64_t* count);
    int32_t (*write)(ioe_file* f, const void* bytes, int64_t count);
    int32_t (*close)(ioe_file* f);
    // Removes a file: 0, QX_NOT_FOUND or QX_IO_FAILED.
    int32_t (*remove)(host_extension* ext, const uint16_t* path);
};
struct qxioe {
    host_extension base;
    const qxioe_ops* ops;
};

// ---- qxezip: gzip output files -------------------------------------------

struct ezip_params {  // 72 bytes
    uint32_t kind;         // 2
    uint32_t buffer_size;
    uint32_t one;          // 1
    uint32_t reserved12;
    uint64_t three;        // 3
    uint8_t reserved24[20];
    uint32_t twenty;       // 20
    uint8_t reserved48[24];
};
static_assert(sizeof(ezip_params) == 72 && offsetof(ezip_params, three) == 16 && offsetof(ezip_params, twenty) == 44);

struct ezip_writer;
struct qxezip_ops {
    ezip_writer* (*open_output)(host_extension* ext, const uint16_t* path, int32_t units, const uint16_t* entry,
                                int32_t entry_units, const ezip_params* params, int32_t* status,
                                host_status_service* svc);
    int32_t (*write)(ezip_writer* w, const void* data, int64_t length, host_status_service* svc);
    // Finishes the gzip stream; the writer is gone either way.
    int32_t (*close)(ezip_writer* w, host_status_service* svc);
};
struct qxezip {
    host_extension base;
    const qxezip_ops* ops;
};

// ---- qxejson: JSON parsing with path queries ------------------------------

struct ejson_parser;
struct ejson_text {  // a UTF-16 text owned by the parser until its release
    const uint16_t* text;
    int32_t units;
};
struct qxejson_ops {
    ejson_parser* (*create_parser)(host_extension* ext, int32_t encoding, int32_t depth, host_status_service* svc);
    int32_t (*parse)(ejson_parser* p, const char* text, int64_t length);
    // "$.member" of the top object: 0 and its string value, QX_NOT_FOUND, or a status.
    int32_t (*query)(ejson_parser* p, const char* path, ejson_text* value);
    void (*release)(ejson_parser* p);
};
struct qxejson {
    host_extension base;
    const qxejson_ops* ops;
};

// ---- qxfauth: restrict a file to its owner; per-user data protection ------
//
// Entries looked up by name:
//  "qxfauthSetFileSecurity" (fauth_set_security_fn): mode 7 makes the file
//      readable and writable by its owner only (0600).
//  "qxfauthProtect" / "qxfauthUnprotect" (fauth_protect_fn): the per-user
//      data protection. The stand-in keeps a 32-byte key in the owner-only
//      file $HOME/.zor/user.key (made on first use, mode 0600 in a 0700
//      folder) and seals with AES-256-GCM: the protected form is the marker
//      "ZORP1:" + a 12-byte random nonce + the cipher text + the 16-byte tag.
//      Unprotect refuses a text without the marker or whose tag fails.
//      The output is allocated with the pool and freed by the caller.
using fauth_set_security_fn = int32_t (*)(const uint16_t* path, int32_t units, int32_t mode, const uint8_t record[24],
                                          host_message_object* messages);
using fauth_protect_fn = int32_t (*)(toolkit_pool* pool, const void* in, int64_t in_bytes, void** out,
                                     int64_t* out_bytes);
inline constexpr char FAUTH_PROTECT_MARKER[] = "ZORP1:";
struct qxfauth_ops {
    void* (*lookup)(host_extension* ext, const char* name, int32_t* status);
};
struct qxfauth {
    host_extension base;
    const qxfauth_ops* ops;
};

// ---- qxsecure: decoding of encoded passwords -----------------------------
//
// The encoded form is "{ZOR1}" followed by the base64 of the password's
// UTF-8 bytes, each XOR 0x5A. It hides a password from a glance at a
// program's text; it is no encryption.
struct qxsecure_ops {
    int32_t (*decode)(host_extension* ext, toolkit_pool* pool, const uint16_t* text, int32_t units,
                      uint16_t** decoded, int32_t* decoded_units, host_status_service* svc);
};
struct qxsecure {
    host_extension base;
    const qxsecure_ops* ops;
};
