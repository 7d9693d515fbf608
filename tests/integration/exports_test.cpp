// What the built module files export and run at load, read from the files
// themselves: the dynamic symbol table defines no function but mcn_main and
// qxstamp1, and (outside sanitizer builds, whose runtime adds its own) the
// modules bring no static initialiser of their own.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

// The parts of a 64-bit ELF shared object these checks need.
class elf_file {
public:
    explicit elf_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(Elf64_Ehdr)) return;
        std::memcpy(&header_, bytes_.data(), sizeof header_);
        if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0 || header_.e_ident[EI_CLASS] != ELFCLASS64) return;
        if (header_.e_shoff + size_t{header_.e_shnum} * sizeof(Elf64_Shdr) > bytes_.size()) return;
        sections_.resize(header_.e_shnum);
        std::memcpy(sections_.data(), bytes_.data() + header_.e_shoff, sections_.size() * sizeof(Elf64_Shdr));
        valid_ = true;
    }

    bool valid() const { return valid_; }

    const Elf64_Shdr* section(const std::string& name) const {
        if (header_.e_shstrndx >= sections_.size()) return nullptr;
        const Elf64_Shdr& names = sections_[header_.e_shstrndx];
        for (const Elf64_Shdr& s : sections_)
            if (s.sh_name < names.sh_size && name == string_at(names, s.sh_name)) return &s;
        return nullptr;
    }

    const Elf64_Shdr* section_of_type(uint32_t type) const {
        for (const Elf64_Shdr& s : sections_)
            if (s.sh_type == type) return &s;
        return nullptr;
    }

    // Names of the symbols the dynamic table defines and exports.
    std::set<std::string> exported(bool functions_only) const {
        std::set<std::string> out;
        const Elf64_Shdr* dynsym = section_of_type(SHT_DYNSYM);
        if (!dynsym || dynsym->sh_link >= sections_.size()) return out;
        const Elf64_Shdr& strings = sections_[dynsym->sh_link];
        const size_t count = dynsym->sh_size / sizeof(Elf64_Sym);
        for (size_t i = 1; i < count; ++i) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes_.data() + dynsym->sh_offset + i * sizeof sym, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            if (type == STT_SECTION || type == STT_FILE) continue;
            if (functions_only && type != STT_FUNC && type != STT_GNU_IFUNC) continue;
            out.insert(string_at(strings, sym.st_name));
        }
        return out;
    }

private:
    std::string string_at(const Elf64_Shdr& table, size_t offset) const {
        const size_t at = table.sh_offset + offset;
        if (at >= bytes_.size()) return {};
        return std::string(bytes_.data() + at, strnlen(bytes_.data() + at, bytes_.size() - at));
    }

    std::vector<char> bytes_;
    Elf64_Ehdr header_{};
    std::vector<Elf64_Shdr> sections_;
    bool valid_ = false;
};

const char* const k_module_files[] = {"libvallomir.so", "libkestrion.so", "libdravello.so"};

bool sanitizer_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    return true;
#else
    return false;
#endif
}

TEST(ModuleExports, OnlyTheEntryAndTheStampCopyAreExported) {
    for (const char* file : k_module_files) {
        SCOPED_TRACE(file);
        elf_file elf(testenv::module_dir() + "/" + file);
        ASSERT_TRUE(elf.valid()) << "not a readable 64-bit ELF file";
        const std::set<std::string> expected = {"mcn_main", "qxstamp1"};
        EXPECT_EQ(elf.exported(true), expected);
        EXPECT_EQ(elf.exported(false), expected) << "data symbols exported";
    }
}

// The compiler's own frame_dummy is the one entry a module may carry.
TEST(ModuleExports, NoStaticInitialisersOfOurOwn) {
    if (sanitizer_build()) GTEST_SKIP() << "the sanitizer runtime registers initialisers of its own";
    for (const char* file : k_module_files) {
        SCOPED_TRACE(file);
        elf_file elf(testenv::module_dir() + "/" + file);
        ASSERT_TRUE(elf.valid());
        const Elf64_Shdr* init = elf.section(".init_array");
        const size_t entries = init ? init->sh_size / sizeof(Elf64_Addr) : 0;
        EXPECT_LE(entries, 1u);
        EXPECT_EQ(elf.section(".ctors"), nullptr);
    }
}

}  // namespace
