// A private storage and authority folder for one test, and UTF-16 texts.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host_extensions.h"
#include "platform/host/extensions.h"

namespace adls_test {

// Widens each byte to one UTF-16 unit on its own, so only ASCII text comes through unchanged; a
// multibyte UTF-8 character becomes several units.
inline std::u16string w(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline const uint16_t* p16(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// Loads an extension by its UTF-16 name and unit count through standin::ext::load and casts the
// handle to T; a null handle stays null for the caller to check.
template <class T>
T* load_as(const char* name) {
    const std::u16string n = w(name);
    return reinterpret_cast<T*>(standin::ext::load(p16(n), static_cast<int32_t>(n.size()), nullptr));
}

// ZOR_ADLS_ROOT and HOME point into a fresh folder for the test's length.
class private_root : public ::testing::Test {
protected:
    // The process id and the test's name keep folders apart across processes and tests; remove_all
    // first clears what an earlier run of the same test left.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("adls_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "home");
        // An unset HOME is saved as an empty string, so TearDown sets it to empty rather than
        // unsetting it.
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("ZOR_ADLS_ROOT", (dir_ / "adls").c_str(), 1);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", old_home_.c_str(), 1);
        ::unsetenv("ZOR_ADLS_ROOT");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string old_home_;
};

}  // namespace adls_test
