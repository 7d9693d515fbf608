// Modules: loading a module file by its eight-character name, reading its
// image information and descriptor, registration and binding of service
// vectors, unloading, and the engine load that the zor command and the
// tests use.
//
// A module named NAME is the file <module dir>/lib<name>.so. The host calls
// its mcn_main with the host_vector and a cookie of its own for that load;
// a service-vector module (kind 1) then has its registration entry called
// with (host_vector, cookie, null, load token), and the vector it registers
// must come back with that cookie and that token.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/module_form.h"
#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

struct loaded_module {
    void* dl = nullptr;
    std::string name;  // upper case, as the callers name it
    std::string path;
    const image_info* image = nullptr;
    const module_descriptor* descriptor = nullptr;
    uint64_t cookie_word = 0;  // its address is the module cookie
    uint64_t load_token = 0;
    void* cookie() { return &cookie_word; }
    void* token() { return reinterpret_cast<void*>(static_cast<uintptr_t>(load_token)); }
};

struct registration {
    int32_t iface;
    const void* block;
    loaded_module* module;
};

std::recursive_mutex g_mutex;
std::vector<std::unique_ptr<loaded_module>> g_modules;
std::vector<registration> g_registrations;
std::string g_module_dir;
std::optional<module_failure> g_last_failure;

int32_t failed(const std::string& name, const std::string& path, const std::string& reason, int32_t status) {
    g_last_failure = module_failure{name, path, reason};
    return status;
}
uint64_t g_next_token = 0x5A4F52000001ull;

std::string program_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The name as the callers give it: up to eight characters, no terminator,
// maybe blank-padded. Empty when it is not a plain name.
std::string module_name(const char* name8) {
    if (!name8) return {};
    std::string name;
    for (int i = 0; i < 8 && name8[i] != 0; ++i) name.push_back(name8[i]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string module_path(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return g_module_dir + "/lib" + lower + ".so";
}

// The descriptor that the image's module list names, or null for an image
// that is not of the host's form.
const module_descriptor* read_descriptor(const image_info* image) {
    if (!image) return nullptr;
    if (std::memcmp(image->marker, IMAGE_MARKER, sizeof IMAGE_MARKER - 1) != 0 || image->marker[22] != 0 ||
        image->marker[23] != 0)
        return nullptr;
    if (image->magic != IMAGE_MAGIC) return nullptr;
    const auto* list = static_cast<const module_descriptor* const*>(image->module_list_address);
    if (!list || !list[0]) return nullptr;
    const module_descriptor* d = list[0];
    if (d->signature != 0xFFFF0000u) return nullptr;
    return d;
}

loaded_module* find_module(void* handle) {
    for (auto& m : g_modules)
        if (m.get() == handle) return m.get();
    return nullptr;
}

void drop_registrations(loaded_module* m) {
    for (auto it = g_registrations.begin(); it != g_registrations.end();) {
        if (it->module == m) {
            int group = it->iface & 0xFFF;
            auto* table = static_cast<void* const*>(it->block) + 3;
            if (group < HOST_GROUP_COUNT && group_bound_to(group, table)) group_unbind(group);
            it = g_registrations.erase(it);
        } else {
            ++it;
        }
    }
}

void unload(loaded_module* m) {
    drop_registrations(m);
    if (m->dl) dlclose(m->dl);
    for (auto it = g_modules.begin(); it != g_modules.end(); ++it)
        if (it->get() == m) {
            g_modules.erase(it);
            break;
        }
}

// Opens the file and calls its mcn_main; the module is recorded but not yet
// registered.
int32_t open_module(const std::string& name, loaded_module** out) {
    std::string path = module_path(name);
    if (access(path.c_str(), F_OK) != 0) return failed(name, path, "no such file", HOST_ENOTFOUND);
    // The code stays mapped after an unload: the libraries a module pulls in
    // (the ODBC driver manager among them) keep caches in their statics that
    // they cannot tear down, and unmapping them would strand that memory.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!dl) {
        const std::string reason = dlerror();
        std::fprintf(stderr, "stand-in host: cannot load %s: %s\n", path.c_str(), reason.c_str());
        return failed(name, path, reason, HOST_EREFUSED);
    }
    auto entry = reinterpret_cast<mcn_main_fn>(dlsym(dl, "mcn_main"));
    if (!entry) {
        dlclose(dl);
        return failed(name, path, "not a module of this host (no mcn_main)", HOST_EBADARG);
    }
    auto m = std::make_unique<loaded_module>();
    m->dl = dl;
    m->name = name;
    m->path = path;
    m->load_token = g_next_token++;
    m->image = entry(host(), m->cookie());
    m->descriptor = read_descriptor(m->image);
    if (!m->descriptor) {
        std::fprintf(stderr, "stand-in host: %s is not a module image\n", path.c_str());
        dlclose(dl);
        return failed(name, path, "not a module image", HOST_EBADARG);
    }
    *out = m.get();
    g_modules.push_back(std::move(m));
    return 0;
}

int32_t load_module_service(void** handle, const char* name8, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/,
                            void* /*load_ctx*/) {
    if (!handle) return HOST_EBADARG;
    *handle = nullptr;
    std::string name = module_name(name8);
    if (name.empty()) return HOST_EBADARG;
    if (int32_t rc = fault_status("load_module:" + name); rc != 0) return rc;

    std::lock_guard lock(g_mutex);
    loaded_module* m = nullptr;
    if (int32_t rc = open_module(name, &m); rc != 0) return rc;
    if (m->descriptor->kind == MODULE_KIND_VECTOR) {
        auto reg = reinterpret_cast<vector_register_fn>(m->descriptor->register_entry);
        int32_t rc = reg ? reg(host(), m->cookie(), nullptr, m->token()) : HOST_ENOTFOUND;
        if (rc != 0) {
            unload(m);
            return rc;
        }
    }
    *handle = m;
    return 0;
}

int32_t module_entry_service(void* handle, void** entry) {
    if (!entry) return HOST_EBADARG;
    *entry = nullptr;
    std::lock_guard lock(g_mutex);
    loaded_module* m = find_module(handle);
    if (!m) return HOST_EBADARG;
    if (int32_t rc = fault_status("module_entry:" + m->name); rc != 0) return rc;
    if (!m->descriptor->register_entry) return HOST_ENOTFOUND;
    *entry = const_cast<void*>(m->descriptor->register_entry);
    return 0;
}

int32_t register_vector_service(int32_t iface, const void* block, void* cookie, void* arg4) {
    if (int32_t rc = fault_status("register_vector"); rc != 0) return rc;
    std::lock_guard lock(g_mutex);
    if (!block) return HOST_EBADARG;
    loaded_module* m = nullptr;
    for (auto& each : g_modules)
        if (each->cookie() == cookie) m = each.get();
    if (!m) return HOST_EBADARG;
    if (arg4 != m->token()) return HOST_EREFUSED;
    for (auto& r : g_registrations)
        if (r.iface == iface && r.module == m) {
            r.block = block;
            return 0;
        }
    g_registrations.push_back({iface, block, m});
    return 0;
}

int32_t bind_vector_service(int32_t iface, const char* name8, int32_t /*version*/) {
    if (int32_t rc = fault_status("bind_vector"); rc != 0) return rc;
    std::string name = module_name(name8);
    int group = iface & 0xFFF;
    if (name.empty() || group >= HOST_GROUP_COUNT) return HOST_EBADARG;
    {
        std::lock_guard lock(g_mutex);
        const auto r = std::find_if(g_registrations.begin(), g_registrations.end(),
                                    [&](const auto& each) { return each.iface == iface && each.module->name == name; });
        if (r == g_registrations.end()) return HOST_ENOTFOUND;
        // The block is 32 header bytes, then the slots: index s + 1 enters slot s.
        group_bind(group, static_cast<void* const*>(r->block) + 3);
    }
    // Outside the lock: the hook binds its own vector over this one.
    run_group_hook(group);
    return 0;
}

int32_t unload_module_service(void* handle, int32_t /*flags*/) {
    std::lock_guard lock(g_mutex);
    loaded_module* m = find_module(handle);
    if (!m) return HOST_EBADARG;
    unload(m);
    return 0;
}

// The most slots a vector block may have before its null end.
constexpr int64_t VECTOR_SLOT_LIMIT = 4096;

// The vector registered under iface: the one bound to its group when
// several modules registered one, else the first; null when none.
const void* registered_block(int32_t iface) {
    const int group = iface & 0xFFF;
    const void* block = nullptr;
    for (auto& r : g_registrations) {
        if (r.iface != iface) continue;
        auto* table = static_cast<void* const*>(r.block) + 3;
        if (!block || (group < HOST_GROUP_COUNT && group_bound_to(group, table))) block = r.block;
    }
    return block;
}

// Enters slot `slot` of the vector registered under iface with (c, d), as a
// call through the bound group would: the group's in-use byte is set and the
// slot's 32-bit status comes back sign-extended. Slot 0 is the vector's own
// forwarding hook, which would only call back here.
int64_t interface_call_service(int32_t iface, int64_t slot, int64_t c, int64_t d) {
    const void* block;
    {
        std::lock_guard lock(g_mutex);
        block = registered_block(iface);
    }
    if (!block) {
        std::fprintf(stderr, "stand-in host: interface call to %d, which no module registered\n", iface);
        return HOST_ENOTFOUND;
    }
    auto* slots = static_cast<void* const*>(block) + 4;  // after the 32 header bytes
    int64_t count = 0;
    while (count < VECTOR_SLOT_LIMIT && slots[count]) ++count;
    if (slot <= 0 || slot >= count) {
        std::fprintf(stderr, "stand-in host: interface call to slot %lld of %d, which has slots 1 to %lld\n",
                     static_cast<long long>(slot), iface, static_cast<long long>(count - 1));
        return HOST_EBADARG;
    }
    const int group = iface & 0xFFF;
    if (group < HOST_GROUP_COUNT) service_in_use()[group] = 1;
    using vector_op = int32_t (*)(int64_t, int64_t);
    return reinterpret_cast<vector_op>(slots[slot])(c, d);
}

std::string text_of(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

void fill_summary(const image_info* image, const module_descriptor* d, image_summary* out) {
    out->module_name = text_of(d->name, sizeof d->name);
    out->short_release = text_of(image->short_release, sizeof image->short_release);
    out->release_id = text_of(image->release_id, sizeof image->release_id);
    out->build_date = text_of(image->build_date, sizeof image->build_date);
    out->level = text_of(image->level, sizeof image->level);
    out->kind = d->kind;
}

}  // namespace

void modules_start() {
    modules_stop();
    {
        std::lock_guard lock(g_mutex);
        g_last_failure.reset();
        const host_options& options = running_options();
        if (!options.module_dir.empty()) g_module_dir = options.module_dir;
        else if (const char* env = std::getenv("ZOR_MODULE_PATH"); env && *env) g_module_dir = env;
        else g_module_dir = program_folder();
    }
    serve<svc::load_module>(&load_module_service);
    serve<svc::module_entry>(&module_entry_service);
    serve<svc::bind_vector>(&bind_vector_service);
    serve<svc::unload_module>(&unload_module_service);
    serve<svc::register_vector>(&register_vector_service);
    serve<svc::interface_call>(&interface_call_service);
}

void modules_stop() {
    std::lock_guard lock(g_mutex);
    while (!g_modules.empty()) unload(g_modules.back().get());
    g_registrations.clear();
}

}  // namespace detail

std::optional<module_failure> last_module_failure() {
    std::lock_guard lock(detail::g_mutex);
    return detail::g_last_failure;
}

int loaded_module_count() {
    std::lock_guard lock(detail::g_mutex);
    return static_cast<int>(detail::g_modules.size());
}

int32_t load_engine(const char* name8, bool without_odbc_layer, engine_load_request* request, int32_t* status_word,
                    void** module_handle) {
    if (!request || !status_word || !module_handle) return HOST_EBADARG;
    *module_handle = nullptr;
    void* handle = nullptr;
    int32_t rc = detail::load_module_service(&handle, name8, 256, 1, 0, host() ? host()->module_load_ctx : nullptr);
    if (rc != 0) return rc;
    const module_descriptor* d;
    {
        std::lock_guard lock(detail::g_mutex);
        d = detail::find_module(handle)->descriptor;
    }
    auto entry = reinterpret_cast<register_engine_fn>(d->register_entry);
    if (d->kind != MODULE_KIND_ENGINE || !entry) {
        detail::unload_module_service(handle, 0);
        return HOST_EBADARG;
    }
    *status_word = without_odbc_layer ? LOAD_WITHOUT_ODBC_LAYER : 0;
    request->status = status_word;
    rc = entry(nullptr, request);
    if (rc != 0) {
        detail::unload_module_service(handle, 0);
        return rc;
    }
    *module_handle = handle;
    return 0;
}

int32_t shutdown_engine(dbms_vector* vector, void* module_handle) {
    constexpr int SLOT_SHUTDOWN = 8;  // dushutdown
    int32_t rc = 0;
    if (vector) {
        auto shutdown = vector->op<int32_t (*)(dbms_vector*)>(SLOT_SHUTDOWN);
        if (shutdown) rc = shutdown(vector);
    }
    if (module_handle) {
        int32_t unload_rc = detail::unload_module_service(module_handle, 0);
        if (rc == 0) rc = unload_rc;
    }
    return rc;
}

int32_t module_image(const char* name8, image_summary* out) {
    if (!out) return HOST_EBADARG;
    std::string name = detail::module_name(name8);
    if (name.empty()) return HOST_EBADARG;
    std::lock_guard lock(detail::g_mutex);
    // A module that is loaded already is read where it is: calling its
    // mcn_main again would hand it a second cookie.
    for (auto& m : detail::g_modules)
        if (m->name == name) {
            detail::fill_summary(m->image, m->descriptor, out);
            return 0;
        }
    detail::loaded_module* m = nullptr;
    if (int32_t rc = detail::open_module(name, &m); rc != 0) return rc;
    detail::fill_summary(m->image, m->descriptor, out);
    detail::unload(m);
    return 0;
}

}  // namespace standin
