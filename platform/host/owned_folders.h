// The folders a process makes for its loaders' work files (pipes, data
// files) under $TMPDIR, else /tmp: PREFIX, the process id, "-" and six
// unpredictable characters, made 0700. The name tells a later process
// whose folder it is, so that a process killed before it could remove its
// folder leaves it only until the next process makes one.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace standin::detail {

inline constexpr char PIPE_FOLDER_PREFIX[] = "kestrion-pipes-";
inline constexpr char WORK_FOLDER_PREFIX[] = "dravello-work-";
// In a folder its owner left on purpose, holding files kept on request.
inline constexpr char KEPT_MARK[] = ".kept";

// Makes a new folder of this process (PREFIX<pid>-XXXXXX) after removing
// the folders of either prefix whose owner, a process of the same user, no
// longer runs and did not leave them on purpose; each removal is noted in
// the log. 0 and *path, or an errno.
int32_t make_owned_folder(const char* prefix, std::string* path);
// The folder goes when it is empty (0); else it is marked left on purpose,
// its files kept on request, and stays (ENOTEMPTY).
int32_t release_owned_folder(const std::string& folder);
// The owner of a folder named PREFIX<pid>-XXXXXX of either prefix, else 0.
pid_t owned_folder_owner(const std::string& name);

}  // namespace standin::detail
