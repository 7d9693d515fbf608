// Files and folders the stand-in keeps for one user: the staged load's
// storage, the sign-in authority's codes and tokens, data files written
// through its extensions. Each is made readable by its owner alone (folders
// 0700, files 0600), whatever the process's umask, as the host's own data
// files are.
#pragma once
#include <cstdio>
#include <string>

namespace standin::detail {

// Makes every missing folder of the path owner-only; folders that exist
// keep their mode. False when one cannot be made.
bool make_private_dirs(const std::string& path);

// Opens the file for writing, emptied, owner-only (an existing file is
// narrowed before anything is written); null when it cannot.
std::FILE* open_private(const std::string& path, bool append = false);
// Its descriptor alone (for writers that take one); -1 when it cannot.
int open_private_fd(const std::string& path, bool append = false);

// The whole text into an owner-only file; false when it cannot be written.
bool write_private(const std::string& path, const std::string& text);

}  // namespace standin::detail
