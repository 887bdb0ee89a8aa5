/*
 * Creates the new file, follows links and renames with plain POSIX calls; no deletion mark exists
 * here, so KeepWhenClosed has nothing to clear.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/replace_file.h"

namespace platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as Linux's own limit on a path's symbolic links

}  // namespace

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
  std::filesystem::path resolved = path;
  // The limit ends a loop of links, in which case the path returned is still a link.
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(resolved, error)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
    if (error) break;
    // A relative target counts from the link's own directory: /a/link to b/c gives /a/b/c.
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  return resolved;
}

int CreateNewFile(const std::filesystem::path& path) {
  // O_EXCL makes an existing name fail instead of being overwritten.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool KeepWhenClosed(int, std::string&) { return true; }

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::generic_category().message(errno);
  return false;
}

}  // namespace platform
