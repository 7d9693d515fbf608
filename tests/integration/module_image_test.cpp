// The built module files as the host sees them: the image information, the
// build-stamp block and the module descriptor read as bytes at their
// offsets, and the odbc_vector that vallomir registers and the host binds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "host/dravello.h"
#include "host/host_services.h"
#include "host/module_form.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tests/support/test_paths.h"

namespace {

uint32_t u32_at(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
uint64_t u64_at(const uint8_t* p, size_t offset) {
    uint64_t v;
    std::memcpy(&v, p + offset, 8);
    return v;
}
const char* text_at(const uint8_t* p, size_t offset) { return reinterpret_cast<const char*>(u64_at(p, offset)); }

// The base address of the loaded file that holds `code`.
const void* module_base(const void* code) {
    Dl_info info{};
    return dladdr(code, &info) ? info.dli_fbase : nullptr;
}

// A text field of `width` bytes: `length` characters, the rest zero.
void expect_padded_text(const uint8_t* p, size_t offset, size_t width, size_t length, const char* what) {
    for (size_t i = 0; i < length; ++i) EXPECT_NE(p[offset + i], 0) << what << " byte " << i;
    for (size_t i = length; i < width; ++i) EXPECT_EQ(p[offset + i], 0) << what << " byte " << i;
}

bool all_of(const std::string& s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (!pred(c)) return false;
    return true;
}

// A host whose registration service records what it is handed.
struct recording_host {
    static inline int32_t iface = 0;
    static inline const void* block = nullptr;
    static inline void* cookie = nullptr;
    static inline void* token = nullptr;
    static int32_t register_vector(int32_t i, const void* b, void* c, void* t) {
        iface = i;
        block = b;
        cookie = c;
        token = t;
        return 0x1234;
    }

    void* group0[32] = {};
    void* const* groups[HOST_GROUP_COUNT] = {};
    uint8_t in_use[HOST_GROUP_COUNT] = {};
    host_vector hv{};
    recording_host() {
        iface = 0;
        block = cookie = token = nullptr;
        group0[svc::register_vector::index] = reinterpret_cast<void*>(&register_vector);
        groups[0] = group0;
        hv.groups = groups;
        hv.in_use = in_use;
    }
};

struct module_case {
    const char* name8;
    const char* file_name;
    uint32_t kind;
};
const module_case k_modules[] = {
    {"VALLOMIR", "vallomir", MODULE_KIND_VECTOR},
    {"KESTRION", "kestrion", MODULE_KIND_ENGINE},
    {"DRAVELLO", "dravello", MODULE_KIND_ENGINE_SERVICES},
};

class ModuleImage : public ::testing::Test {
protected:
    void SetUp() override {
        hv_ = standin::host_start();
        ASSERT_NE(hv_, nullptr);
    }
    void TearDown() override { standin::host_stop(); }

    // The module loaded by the host, and its exports reached in that same
    // loaded file.
    struct opened {
        void* handle = nullptr;
        void* dl = nullptr;
        mcn_main_fn mcn_main = nullptr;
        qxstamp1_fn qxstamp1 = nullptr;
    };
    opened open(const module_case& m) {
        opened o;
        EXPECT_EQ(host_call<svc::load_module>(hv_, &o.handle, m.name8, 256, 1, 0, hv_->module_load_ctx), 0) << m.name8;
        const std::string path = testenv::module_dir() + "/lib" + m.file_name + ".so";
        o.dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(o.dl, nullptr) << path << " is not the file the host loaded";
        if (o.dl) {
            o.mcn_main = reinterpret_cast<mcn_main_fn>(dlsym(o.dl, "mcn_main"));
            o.qxstamp1 = reinterpret_cast<qxstamp1_fn>(dlsym(o.dl, "qxstamp1"));
        }
        return o;
    }
    void close(opened& o) {
        if (o.dl) dlclose(o.dl);
        if (o.handle) {
            EXPECT_EQ(host_call<svc::unload_module>(hv_, o.handle, 0), 0);
        }
    }

    // Calls a registration entry as the host would for a module of `kind`
    // and checks that it did that kind's registration.
    void expect_registration_entry(const opened& o, uint32_t kind, const void* entry) {
        if (kind == MODULE_KIND_VECTOR) {
            // The entry registers the module's vector under 721373 with the
            // cookie of the module's latest mcn_main and the token it was
            // given, and answers what the registration answered.
            recording_host recorder;
            int cookie = 0;
            o.mcn_main(&recorder.hv, &cookie);
            void* token = reinterpret_cast<void*>(uintptr_t{0x70CE});
            EXPECT_EQ(reinterpret_cast<vector_register_fn>(entry)(nullptr, nullptr, nullptr, token), 0x1234);
            o.mcn_main(hv_, &cookie);  // the module's host is the stand-in again
            EXPECT_EQ(recording_host::iface, ODBC_INTERFACE_NUMBER);
            EXPECT_EQ(recording_host::cookie, &cookie);
            EXPECT_EQ(recording_host::token, token);
            const auto* block = static_cast<const uint8_t*>(recording_host::block);
            ASSERT_NE(block, nullptr);
            for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0) << "header byte " << i;
            EXPECT_EQ(module_base(reinterpret_cast<const void*>(u64_at(block, 32))), module_base(entry));
        } else if (kind == MODULE_KIND_ENGINE) {
            engine_load_request request{};
            int32_t status = LOAD_WITHOUT_ODBC_LAYER;
            request.status = &status;
            ASSERT_EQ(reinterpret_cast<register_engine_fn>(entry)(nullptr, &request), 0);
            ASSERT_NE(request.vector, nullptr);
            EXPECT_TRUE(request.vector->word32(BYTE_SECOND_FLAGS) & SECOND_FLAG_REGISTERED);
            EXPECT_EQ(standin::shutdown_engine(request.vector, nullptr), 0);
        } else {
            // DRAVELLO's entry fills its services into an engine's vector.
            auto vector = std::make_unique<dbms_vector>();
            host_pool* pool = nullptr;
            ASSERT_EQ(host_call<svc::pool_create>(hv_, &pool, 4096, 4096, 0, nullptr), 0);
            vector->set_slot(SLOT_ENG_POOL, pool);
            EXPECT_EQ(reinterpret_cast<dravello_entry_fn>(entry)(vector.get(), 0), 0);
            EXPECT_NE(vector->slot(SLOT_ENG_DBMS_CALL_BEGIN), nullptr);
            EXPECT_NE(vector->slot(SLOT_ENG_CONNECTION_TABLE), nullptr);
            EXPECT_EQ(host_call<svc::pool_destroy>(hv_, pool), 0);
        }
    }

    host_vector* hv_ = nullptr;
};

TEST_F(ModuleImage, ImageInformationBytes) {
    std::set<std::string> short_releases, release_ids;
    for (const module_case& m : k_modules) {
        SCOPED_TRACE(m.name8);
        opened o = open(m);
        ASSERT_NE(o.mcn_main, nullptr);
        int cookie = 0;
        const image_info* image = o.mcn_main(hv_, &cookie);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(o.mcn_main(hv_, &cookie), image);
        const auto* b = reinterpret_cast<const uint8_t*>(image);

        EXPECT_EQ(std::memcmp(b, "ZOR_Image_Information=", 22), 0);
        EXPECT_EQ(b[22], 0);
        EXPECT_EQ(b[23], 0);
        EXPECT_EQ(u32_at(b, 24), 0xB0BDEBEDu);
        EXPECT_EQ(u32_at(b, 28), 8u);

        const std::string short_release(reinterpret_cast<const char*>(b + 32), 4);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(short_release[0])) && short_release[1] == '.' &&
                    std::isdigit(static_cast<unsigned char>(short_release[2])) &&
                    std::isdigit(static_cast<unsigned char>(short_release[3])))
            << short_release;
        expect_padded_text(b, 32, 6, 4, "short release");
        expect_padded_text(b, 38, 20, 16, "release identifier");
        short_releases.insert(short_release);
        release_ids.insert(std::string(reinterpret_cast<const char*>(b + 38), 16));

        const std::string date(reinterpret_cast<const char*>(b + 58), 11);
        std::tm tm{};
        EXPECT_NE(strptime(date.c_str(), "%b %d %Y", &tm), nullptr) << date;
        EXPECT_EQ(date[3], ' ');
        EXPECT_EQ(date[6], ' ');
        expect_padded_text(b, 58, 30, 11, "build date");

        EXPECT_EQ(u64_at(b, 88), reinterpret_cast<uint64_t>(b + 112));
        const char* notice = text_at(b, 96);
        ASSERT_NE(notice, nullptr);
        EXPECT_GT(std::strlen(notice), 0u);
        EXPECT_EQ(std::strchr(notice, '\n'), nullptr);
        const std::string level(reinterpret_cast<const char*>(b + 104), 3);
        EXPECT_TRUE(all_of(level, isdigit)) << level;
        expect_padded_text(b, 104, 8, 3, "level");

        const auto* d = reinterpret_cast<const uint8_t*>(u64_at(b, 112));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(u64_at(b, 120), 0u);

        // The descriptor, 48 bytes.
        const uint8_t signature[4] = {0x00, 0x00, 0xFF, 0xFF};
        EXPECT_EQ(std::memcmp(d, signature, 4), 0);
        EXPECT_EQ(u32_at(d, 4), 1024u);
        EXPECT_EQ(u32_at(d, 8), 1024u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 12), 8), m.file_name);
        EXPECT_EQ(u32_at(d, 20), 0u);
        // The entry field names the module's registration entry: code of
        // that module, neither of its exports, doing what its kind's
        // registration does; the host hands out the same address.
        const void* entry = reinterpret_cast<const void*>(u64_at(d, 24));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(module_base(entry), module_base(reinterpret_cast<const void*>(o.mcn_main)));
        EXPECT_NE(entry, reinterpret_cast<const void*>(o.mcn_main));
        EXPECT_NE(entry, reinterpret_cast<const void*>(o.qxstamp1));
        expect_registration_entry(o, m.kind, entry);
        void* host_entry = nullptr;
        EXPECT_EQ(host_call<svc::module_entry>(hv_, o.handle, &host_entry), 0);
        EXPECT_EQ(host_entry, entry);
        EXPECT_EQ(u32_at(d, 32), m.kind);
        EXPECT_EQ(u32_at(d, 36), 9683u);
        EXPECT_EQ(u32_at(d, 44), 15u);
        close(o);
    }
    // One build: every module carries the same release texts.
    EXPECT_EQ(short_releases.size(), 1u);
    EXPECT_EQ(release_ids.size(), 1u);
}

TEST_F(ModuleImage, ModuleWordsDifferBetweenModules) {
    std::set<uint32_t> words;
    for (const module_case& m : k_modules) {
        opened o = open(m);
        ASSERT_NE(o.mcn_main, nullptr);
        const auto* b = reinterpret_cast<const uint8_t*>(o.mcn_main(hv_, nullptr));
        words.insert(u32_at(reinterpret_cast<const uint8_t*>(u64_at(b, 112)), 40));
        close(o);
    }
    EXPECT_EQ(words.size(), std::size(k_modules));
}

// qxstamp1 copies the 208-byte block at offset 128 and nothing more; its
// last 72 bytes are zero; its texts have the lengths the host expects.
TEST_F(ModuleImage, BuildStampBlock) {
    for (const module_case& m : k_modules) {
        SCOPED_TRACE(m.name8);
        opened o = open(m);
        ASSERT_NE(o.qxstamp1, nullptr);
        const auto* b = reinterpret_cast<const uint8_t*>(o.mcn_main(hv_, nullptr));

        uint8_t buffer[256];
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(o.qxstamp1(buffer), 0);
        EXPECT_EQ(std::memcmp(buffer, b + 128, 208), 0);
        for (int i = 136; i < 208; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
        for (int i = 208; i < 256; ++i) EXPECT_EQ(buffer[i], 0xAA) << "byte " << i << " written";

        auto cell_text = [&](int cell) { return std::string(text_at(buffer, 8 * static_cast<size_t>(cell))); };
        EXPECT_EQ(cell_text(0).size(), 18u);
        EXPECT_EQ(cell_text(1).size(), 30u);
        EXPECT_EQ(cell_text(2), "");
        const uint64_t built = u64_at(buffer, 24);
        EXPECT_GT(built, 1600000000u);
        EXPECT_LE(built, static_cast<uint64_t>(std::time(nullptr)));
        const std::string component = cell_text(4);
        EXPECT_EQ(component.size(), 11u);
        EXPECT_TRUE(all_of(component, islower)) << component;
        EXPECT_EQ(cell_text(5).size(), 8u);
        EXPECT_EQ(cell_text(6).size(), 3u);
        EXPECT_TRUE(all_of(cell_text(6), islower));
        EXPECT_EQ(cell_text(7).size(), 19u);
        EXPECT_EQ(cell_text(8), "");
        EXPECT_EQ(cell_text(9), "version");
        EXPECT_EQ(cell_text(10), "::");
        EXPECT_EQ(cell_text(11), "");
        EXPECT_EQ(cell_text(12), "ZOR_VERSION_HOTFIX_NUMBER=" + std::string(39, ' '));
        EXPECT_EQ(cell_text(13), "");
        const std::string description = cell_text(14);
        ASSERT_EQ(description.size(), 65u);
        EXPECT_EQ(description[24], '=');
        EXPECT_EQ(description.substr(25), std::string(40, ' '));
        EXPECT_EQ(cell_text(15).size(), 5u);
        const std::string stamp = cell_text(16);
        std::tm tm{};
        EXPECT_EQ(stamp.size(), 28u);
        EXPECT_NE(strptime(stamp.c_str(), "%a %b %d %H:%M:%S", &tm), nullptr) << stamp;
        close(o);
    }
}

// vallomir registers its vector when the host loads it; a bind makes it
// group 477, where index s + 1 enters slot s.
TEST_F(ModuleImage, VallomirVectorIsRegisteredAndBound) {
    EXPECT_NE(host_call<svc::bind_vector>(hv_, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), 0) << "bound before loading";
    opened o = open(k_modules[0]);
    ASSERT_EQ(host_call<svc::bind_vector>(hv_, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), 0);

    void* const* group = hv_->groups[ODBC_SERVICE_GROUP];
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group[0], nullptr);  // the header's last word
    for (int s = 0; s < ODBC_VECTOR_SLOTS; ++s) EXPECT_NE(group[s + 1], nullptr) << "slot " << s;
    EXPECT_EQ(group[ODBC_VECTOR_SLOTS + 1], nullptr);  // the null end

    diag_record diag{};
    char text[DIAG_TEXT_LIMIT];
    int32_t length = -1;
    diag.msg_text = text;
    diag.msg_length = &length;

    // Slot 0, entered through the group as the host enters a slot (not
    // through odbc_call, which sets the in-use byte itself), hands the host's
    // interface call 721373 in place of its first argument and the others
    // unchanged: the call reaches slot 1 with the last two and allocates an
    // environment there. vallomir entered the host's service (group 0's
    // byte), the host entered the vector's slot (group 477's byte).
    hv_->in_use[0] = 0;
    hv_->in_use[ODBC_SERVICE_GROUP] = 0;
    auto forward = reinterpret_cast<forward_interface_call_fn>(group[OV_FORWARD_INTERFACE_CALL + 1]);
    SQLHENV forwarded = nullptr;
    EXPECT_EQ(forward(4711, OV_SQLALLOCHANDLE_ENV, reinterpret_cast<int64_t>(&forwarded),
                      reinterpret_cast<int64_t>(&diag)),
              SQL_SUCCESS);
    EXPECT_EQ(hv_->in_use[0], 1);
    EXPECT_EQ(hv_->in_use[ODBC_SERVICE_GROUP], 1);
    ASSERT_NE(forwarded, nullptr);
    EXPECT_EQ(forward(0, OV_SQLFREEHANDLE_ENV, reinterpret_cast<int64_t>(forwarded), reinterpret_cast<int64_t>(&diag)),
              SQL_SUCCESS);
    EXPECT_EQ(forward(0, OV_FORWARD_INTERFACE_CALL, 0, 0), HOST_EBADARG);  // would only call itself

    using alloc_env_fn = int32_t (*)(SQLHENV*, diag_record*);
    using free_env_fn = int32_t (*)(SQLHENV, diag_record*);
    using collect_fn = int32_t (*)(SQLHENV, SQLHDBC, SQLHSTMT, int32_t, diag_record*);
    SQLHENV env = nullptr;
    ASSERT_EQ(odbc_call<alloc_env_fn>(hv_, OV_SQLALLOCHANDLE_ENV, &env, &diag), SQL_SUCCESS);
    SQLINTEGER version = 0;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    EXPECT_EQ(odbc_call<collect_fn>(hv_, OV_COLLECT_DIAG_SERVICE, env, nullptr, nullptr, 512, &diag), 0);
    EXPECT_STREQ(text, "Unable to retrieve error message.");
    EXPECT_EQ(length, 34);
    EXPECT_EQ(odbc_call<free_env_fn>(hv_, OV_SQLFREEHANDLE_ENV, env, &diag), SQL_SUCCESS);

    close(o);
    EXPECT_NE(host_call<svc::bind_vector>(hv_, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), 0) << "bound after unloading";
    EXPECT_EQ(host_call<svc::interface_call>(hv_, ODBC_INTERFACE_NUMBER, OV_SQLALLOCHANDLE_ENV, 0, 0), HOST_ENOTFOUND);
}

}  // namespace
