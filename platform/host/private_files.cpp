/*
 * Creates owner-only folders and files. make_private_dirs builds a path one folder at a time,
 * open_private_fd opens a file 0600 and rejects a link as the last part, and open_private and
 * write_private wrap that descriptor in a stdio stream.
 */
#include "platform/host/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace standin::detail {

bool make_private_dirs(const std::string& path) {
    if (path.empty()) return false;
    // Each prefix up to a slash is made in turn, starting after the first character so a leading
    // slash yields no empty part: "/a/b" makes "/a", then "/a/b".
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    struct stat st{};
    // EEXIST also comes from a file of that name, so the final path is checked to be a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_private_fd(const std::string& path, bool append) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : 0), 0600);
    if (fd < 0) return -1;
    // fchmod narrows a file that already existed with a wider mode, and only then is it truncated,
    // when not appending.
    if (::fchmod(fd, 0600) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* open_private(const std::string& path, bool append) {
    const int fd = open_private_fd(path, append);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
    if (!f) ::close(fd);
    return f;
}

bool write_private(const std::string& path, const std::string& text) {
    std::FILE* f = open_private(path);
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes the stream's buffer, so its failure also counts as the text not being fully
    // written.
    return std::fclose(f) == 0 && written;
}

}  // namespace standin::detail
