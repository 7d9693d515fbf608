// The sources' format texts: a counted text is printed with its length as
// the precision (%.*s), never as the width (%*s), which reads the text to a
// terminator it may not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SourceFormats, NoTextTakesItsLengthAsAWidth) {
    const std::regex width_only(R"(%[-+ #0]*\*s)");
    int files = 0;
    for (const char* folder : {"engine", "odbclayer", "host", "platform", "tools", "records", "bench"}) {
        const fs::path top = fs::path(KESTRION_SOURCE_DIR) / folder;
        if (!fs::exists(top)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ++files;
            std::ifstream in(e.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                EXPECT_FALSE(std::regex_search(line, width_only)) << e.path().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << KESTRION_SOURCE_DIR;
}

}  // namespace
