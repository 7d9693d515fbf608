// What the text library's tests share: a running stand-in host with kestrion
// installed (in a chosen session encoding), and texts in buffers of exactly
// their own size, so that a read or write past them shows under the
// sanitizers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/encodings.h"
#include "host/module_form.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace text_test {

class TextHost : public testing::Test {
protected:
    void SetUp() override { start(ENC_UTF8); }
    void TearDown() override {
        standin::host_stop();
        mcn_main(nullptr, nullptr);
    }
    // Restarts the host in another session encoding.
    void start(int32_t session_encoding) {
        standin::host_options options;
        options.session_encoding = session_encoding;
        hv = standin::host_start(options);
        ASSERT_NE(hv, nullptr);
        mcn_main(hv, nullptr);
    }
    host_vector* hv = nullptr;
};

// The bytes of a text in a block of exactly its length, without a terminator.
struct exact_bytes {
    std::unique_ptr<char[]> block;
    int32_t length;
    explicit exact_bytes(const std::string& text)
        : block(new char[text.size() ? text.size() : 1]), length(static_cast<int32_t>(text.size())) {
        std::memcpy(block.get(), text.data(), text.size());
    }
    const char* get() const { return block.get(); }
};

struct exact_units {
    std::unique_ptr<uint16_t[]> block;
    int64_t length;
    explicit exact_units(const std::u16string& text)
        : block(new uint16_t[text.size() ? text.size() : 1]), length(static_cast<int64_t>(text.size())) {
        std::memcpy(block.get(), text.data(), text.size() * 2);
    }
    const uint16_t* get() const { return block.get(); }
};

inline const uint16_t* units_of(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }
inline std::u16string u16(const uint16_t* p, int64_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(n));
}

}  // namespace text_test
