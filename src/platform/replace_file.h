// The file-system steps of writing an output beside the file it replaces:
// making the new file, and renaming it over the other once whole,
// atomically where the system can (rename(2) on POSIX, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The file `path` names after following symbolic links. POSIX: a dangling
// link gives the path its last link names, which a new file then gets.
// Windows: the system's final name of the file (GetFinalPathNameByHandleW);
// a link whose file does not exist is not followed.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// A new file at `path` open for writing, as a C runtime descriptor, or -1
// with errno set (EEXIST where the name is taken). On Windows the file is
// made sharing delete (so that it can be removed while open) and marked to
// be deleted when closed, so that even a killed process leaves nothing;
// KeepWhenClosed clears the mark just before the rename. Elsewhere a plain
// new file, read and write for all less the umask.
int CreateNewFile(const std::filesystem::path& path);

// False with the system's own message when the mark cannot be cleared.
bool KeepWhenClosed(int descriptor, std::string& error);

// False with the system's own message when the rename fails.
bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string& error);

}  // namespace platform
