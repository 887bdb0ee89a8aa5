/*
 * Writes a replacement file so that it vanishes unless it is finished. CreateNewFile marks the
 * file for deletion through its handle and wraps that handle in a C runtime descriptor;
 * KeepWhenClosed takes the handle back from the descriptor and clears the mark, after which
 * ReplaceByRename can move the file into place. Failures are turned into errno by ErrnoOf or into
 * text by SystemMessage.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/replace_file.h"

namespace platform {
namespace {

// The system's text for a Win32 error code, as UTF-8 without the line end.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast of a pointer to a pointer; LocalFree below gives it back.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    // The first call only measures. As length leaves out the terminator, so does the byte count.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    message.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr,
                        nullptr);
  }
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

// errno for the failures a new file meets; the rest read as an I/O error.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Needs a handle opened with DELETE access, as CreateNewFile opens it.
bool MarkForDeletion(HANDLE file, bool deleteFile) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteFile ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

}  // namespace

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
  // Asking for no access rights is enough to query the name, and backup semantics let a directory
  // be opened too.
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small the call returns the size needed with the terminator, otherwise
  // the length without it. A name of 299 characters first gives 300, and then 299 in the buffer of
  // 300.
  if (length >= name.size()) {
    name.resize(length);
    length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(file);
  if (length == 0 || length >= name.size()) return path;
  name.resize(length);
  // "\\?\C:\…" and "\\?\UNC\server\…" as the names people use.
  if (name.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + name.substr(8);
  // Drops the four-character prefix only before a drive letter; a name of another form keeps it,
  // since it may not work without.
  if (name.starts_with(L"\\\\?\\") && name.size() > 6 && name[5] == L':') return name.substr(4);
  return name;
}

int CreateNewFile(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  if (!MarkForDeletion(file, true)) {
    errno = ErrnoOf(GetLastError());
    CloseHandle(file);
    // The mark was not set, so closing alone would leave an empty file behind.
    DeleteFileW(path.c_str());
    return -1;
  }
  // On success the descriptor owns the handle, and closing it closes both. Binary mode keeps line
  // feeds from being written as CR LF.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) CloseHandle(file);  // deleted as it closes
  return descriptor;
}

bool KeepWhenClosed(int descriptor, std::string& error) {
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (file != INVALID_HANDLE_VALUE && MarkForDeletion(file, false)) return true;
  error = SystemMessage(GetLastError());
  return false;
}

bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string& error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = SystemMessage(GetLastError());
  return false;
}

}  // namespace platform
