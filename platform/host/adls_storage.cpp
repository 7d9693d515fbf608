// qxazure: the sign-in requests against the authority stand-in and the
// ADLS Gen2 file-system client over a local folder per file system. Every
// storage call checks the client's access token and, when it has expired,
// refreshes it and tells the owner through its refresh callback.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/adls_names.h"
#include "platform/host/extensions.h"
#include "platform/host/private_files.h"
#include "platform/host/utf16_text.h"

namespace fs = std::filesystem;

namespace standin::ext {

std::string issue_device_code();
int32_t redeem_device_code(const std::string& code, std::string* access, std::string* refresh);

namespace {

std::string u8(const uint16_t* t) {
    if (!t) return {};
    size_t n = 0;
    while (t[n]) ++n;
    return detail::utf8_of(t, n);
}

struct azure_ext {
    qxazure head;
    std::string access, refresh, resource;  // the last token result's texts
};

struct client_record {
    adls_client head;
    std::string folder;  // the file system's local folder
    std::string access, refresh;
    void* context = nullptr;
    oauth_refreshed_fn on_refreshed = nullptr;
    std::string res_access, res_refresh;  // the texts of the result handed to the callback
};

// A remote path names a place inside the file system: "/" first, no "."
// or ".." segment, within the length a storage path may have.
bool local_path(const client_record* c, const char* path, std::string* out) {
    if (!path || path[0] != '/' || std::strlen(path) > ADLS_PATH_BYTES) return false;
    std::string p(path);
    size_t i = 1;
    while (i <= p.size()) {
        const size_t j = std::min(p.find('/', i), p.size());
        const std::string seg = p.substr(i, j - i);
        if (seg == "." || seg == "..") return false;
        i = j + 1;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    *out = c->folder + (p == "/" ? std::string() : p);
    return true;
}

int32_t authorise(client_record* c) {
    if (access_token_valid(c->access)) return 0;
    std::string a, r;
    if (c->refresh.empty() || refresh_tokens(c->refresh, &a, &r) != 0) return QX_AUTH_FAILED;
    c->access = a;
    c->refresh = r;
    if (c->on_refreshed) {
        c->res_access = a;
        c->res_refresh = r;
        oauth_token_result res{};
        res.access_token = c->res_access.c_str();
        res.refresh_token = c->res_refresh.c_str();
        res.resource = "https://storage.azure.com";
        c->on_refreshed(c->context, &res);
    }
    return 0;
}

struct writer_record {
    adls_writer head;
    std::string target, temp;
    std::FILE* f;
    bool ok;
};
int32_t w_write(adls_writer* w, const void* bytes, int64_t count) {
    auto* r = reinterpret_cast<writer_record*>(w);
    if (count < 0 || (count > 0 && std::fwrite(bytes, 1, static_cast<size_t>(count), r->f) != static_cast<size_t>(count))) {
        r->ok = false;
        return QX_IO_FAILED;
    }
    return 0;
}
// The file appears under its name only once it is whole.
int32_t w_close(adls_writer* w) {
    std::unique_ptr<writer_record> r(reinterpret_cast<writer_record*>(w));
    const bool closed = std::fclose(r->f) == 0;
    std::error_code ec;
    if (!r->ok || !closed) {
        fs::remove(r->temp, ec);
        return QX_IO_FAILED;
    }
    fs::rename(r->temp, r->target, ec);
    return ec ? QX_IO_FAILED : 0;
}
constexpr adls_writer_ops k_writer_ops = {&w_write, &w_close};

struct reader_record {
    adls_reader head;
    std::FILE* f;
};
int32_t r_read(adls_reader* rd, void* buffer, int64_t capacity, int64_t* count) {
    auto* r = reinterpret_cast<reader_record*>(rd);
    const size_t n = capacity > 0 ? std::fread(buffer, 1, static_cast<size_t>(capacity), r->f) : 0;
    *count = static_cast<int64_t>(n);
    if (std::ferror(r->f)) return QX_IO_FAILED;
    return std::feof(r->f) ? QX_END_OF_DATA : 0;
}
void r_close(adls_reader* rd) {
    std::unique_ptr<reader_record> r(reinterpret_cast<reader_record*>(rd));
    std::fclose(r->f);
}
constexpr adls_reader_ops k_reader_ops = {&r_read, &r_close};

int32_t c_set_value(adls_client* cl, int32_t which, const void* value) {
    auto* c = reinterpret_cast<client_record*>(cl);
    if (which == ADLS_SET_REQUEST && value) {
        const auto* req = static_cast<const oauth_request*>(value);
        c->context = req->context;
        c->on_refreshed = req->on_refreshed;
        return 0;
    }
    if (which == ADLS_SET_REFRESH_TOKEN) {
        c->refresh = value ? static_cast<const char*>(value) : "";
        return 0;
    }
    return QX_BAD_ARGUMENT;
}

adls_writer* c_create_file(adls_client* cl, const char* path, const adls_write_params* /*params*/, int32_t* status) {
    auto* c = reinterpret_cast<client_record*>(cl);
    std::string local;
    *status = authorise(c);
    if (*status) return nullptr;
    if (!local_path(c, path, &local) || local == c->folder) {
        *status = QX_BAD_ARGUMENT;
        return nullptr;
    }
    detail::make_private_dirs(fs::path(local).parent_path().string());
    auto r = std::make_unique<writer_record>();
    r->head.ops = &k_writer_ops;
    r->target = local;
    r->temp = local + ".part";
    r->f = detail::open_private(r->temp);
    r->ok = true;
    if (!r->f) {
        *status = QX_IO_FAILED;
        return nullptr;
    }
    *status = 0;
    return &r.release()->head;
}

struct list_record {
    adls_list head;
    std::vector<std::string> names;
    std::vector<const char*> ptrs;
};

adls_list* c_list(adls_client* cl, const char* path, uint32_t /*timeout*/, int32_t* status) {
    auto* c = reinterpret_cast<client_record*>(cl);
    std::string local;
    *status = authorise(c);
    if (*status) return nullptr;
    if (!local_path(c, path, &local)) {
        *status = QX_BAD_ARGUMENT;
        return nullptr;
    }
    std::error_code ec;
    auto l = std::make_unique<list_record>();
    std::string base(path);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (fs::is_regular_file(local, ec)) {
        l->names.push_back(base);
    } else if (fs::is_directory(local, ec)) {
        for (const auto& e : fs::directory_iterator(local, ec)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".part")) continue;
            l->names.push_back((base == "/" ? std::string() : base) + "/" + name);
        }
    } else {
        *status = QX_NOT_FOUND;
        return nullptr;
    }
    for (const auto& n : l->names) l->ptrs.push_back(n.c_str());
    l->head.count = static_cast<int32_t>(l->names.size());
    l->head.paths = l->ptrs.data();
    *status = 0;
    return &l.release()->head;
}

void c_list_release(adls_client* /*cl*/, adls_list* list) { delete reinterpret_cast<list_record*>(list); }

adls_reader* c_open_file(adls_client* cl, const char* path, uint32_t /*timeout*/, int32_t* status) {
    auto* c = reinterpret_cast<client_record*>(cl);
    std::string local;
    *status = authorise(c);
    if (*status) return nullptr;
    std::error_code ec;
    if (!local_path(c, path, &local) || !fs::is_regular_file(local, ec)) {
        *status = QX_NOT_FOUND;
        return nullptr;
    }
    auto r = std::make_unique<reader_record>();
    r->head.ops = &k_reader_ops;
    r->f = std::fopen(local.c_str(), "rb");
    if (!r->f) {
        *status = QX_IO_FAILED;
        return nullptr;
    }
    return &r.release()->head;
}

int32_t c_remove(adls_client* cl, const char* path, int32_t recursive, uint32_t /*timeout*/) {
    auto* c = reinterpret_cast<client_record*>(cl);
    if (const int32_t rc = authorise(c)) return rc;
    std::string local;
    if (!local_path(c, path, &local) || local == c->folder) return QX_BAD_ARGUMENT;
    std::error_code ec;
    if (recursive ? !fs::is_directory(local, ec) : !fs::is_regular_file(local, ec)) return QX_NOT_FOUND;
    if (recursive)
        fs::remove_all(local, ec);
    else
        fs::remove(local, ec);
    return ec ? QX_IO_FAILED : 0;
}

void c_release(adls_client* cl) { delete reinterpret_cast<client_record*>(cl); }

constexpr adls_client_ops k_client_ops = {&c_set_value, &c_create_file, &c_list, &c_list_release,
                                          &c_open_file, &c_remove,      &c_release};

int32_t az_request(host_extension* ext, const oauth_request* request, int32_t mode, const char* code_or_token,
                   oauth_token_result* result) {
    auto* a = reinterpret_cast<azure_ext*>(ext);
    if (!request || !result) return QX_BAD_ARGUMENT;
    if (!request->tenant || !*request->tenant) return QX_NO_TENANT;
    std::string access, refresh;
    int32_t rc = QX_BAD_ARGUMENT;
    if (mode == OAUTH_REQUEST_CODE) {
        const std::string code = issue_device_code();
        const std::string message = "To sign in, run \"zor signin " + code +
                                    "\" (the sign-in stand-in keeps its codes in " + adls_root() +
                                    "/authority/codes), then run the load again.";
        return request->on_device_code ? request->on_device_code(request->context, 0, 0, code.c_str(), message.c_str())
                                       : QX_SIGNIN_PENDING;
    }
    if (mode == OAUTH_SUBMIT_CODE) rc = redeem_device_code(code_or_token ? code_or_token : "", &access, &refresh);
    if (mode == OAUTH_REFRESH) rc = refresh_tokens(code_or_token ? code_or_token : "", &access, &refresh);
    if (rc) return rc;
    a->access = access;
    a->refresh = refresh;
    a->resource = "https://storage.azure.com";
    *result = oauth_token_result{};
    result->access_token = a->access.c_str();
    result->refresh_token = a->refresh.c_str();
    result->resource = a->resource.c_str();
    if (request->on_refreshed) request->on_refreshed(request->context, result);
    return 0;
}

adls_client* az_create_client(host_extension* /*ext*/, const adls_connection* cn) {
    if (!cn || !cn->account || !cn->dns_suffix || !cn->file_system) return nullptr;
    const std::string fsname = u8(cn->file_system);
    // Each name is one folder of the root: none may lead out of it.
    if (!adls_plain_name(u8(cn->account)) || !adls_plain_name(u8(cn->dns_suffix)) || !adls_plain_name(fsname))
        return nullptr;
    auto c = std::make_unique<client_record>();
    c->head.ops = &k_client_ops;
    c->folder = filesystem_folder(adls_endpoint(u8(cn->account), u8(cn->dns_suffix)), fsname);
    c->access = cn->access_token ? cn->access_token : "";
    c->refresh = cn->refresh_token ? cn->refresh_token : "";
    // A file system of the stand-in exists once a client has reached it.
    detail::make_private_dirs(c->folder);
    return &c.release()->head;
}

void az_release(host_extension* ext) { delete reinterpret_cast<azure_ext*>(ext); }
constexpr host_extension_ops k_ext_ops = {&az_release};
constexpr qxazure_ops k_azure_ops = {&az_request, &az_create_client};

}  // namespace

host_extension* new_qxazure() {
    auto* a = new azure_ext{};
    a->head.base.ops = &k_ext_ops;
    a->head.ops = &k_azure_ops;
    return &a->head.base;
}

}  // namespace standin::ext
