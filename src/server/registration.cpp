#include "server/registration.h"

#include <objbase.h>
#include <shlobj.h>

#include <cwchar>
#include <optional>
#include <string_view>
// strsafe.h last: it marks the unbounded string functions deprecated.
#define STRSAFE_NO_DEPRECATE
#include <strsafe.h>

#include "server/registry.h"
#include "server/server_classes.h"

namespace {

constexpr wchar_t kThreadingModel[] = L"ThreadingModel";
constexpr wchar_t kApartment[] = L"Apartment";
// On the class key: the handler key registration wrote, for unregistration
// to find it after the extension's document type changed.
constexpr wchar_t kHandlerKeyValue[] = L"HandlerKey";

// Formats `pattern` with one text into a kTextCapacity buffer;
// STRSAFE_E_INSUFFICIENT_BUFFER when the result does not fit.
HRESULT FormatKeyName(RegistryText& name, const wchar_t* pattern, const wchar_t* text) noexcept {
  return StringCchPrintfW(name.data(), name.size(), pattern, text);
}

// The key names of one class: CLSID\{clsid}, its InprocServer32 and the
// shell-extension key under {base}.
struct ClassKeys {
  RegistryText clsidText{};
  RegistryText classKey{};
  RegistryText serverKey{};
  RegistryText handlerKey{};
};

HRESULT MakeClassKeys(const ServerClass& serverClass, ClassKeys& keys) noexcept {
  if (StringFromGUID2(*serverClass.clsid, keys.clsidText.data(),
                      static_cast<int>(keys.clsidText.size())) == 0) {
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  HRESULT result = FormatKeyName(keys.classKey, L"CLSID\\%s", keys.clsidText.data());
  if (SUCCEEDED(result)) {
    result = FormatKeyName(keys.serverKey, L"CLSID\\%s\\InprocServer32", keys.clsidText.data());
  }
  return result;
}

// {base}\shellex\{interface} for the class.
HRESULT HandlerKeyUnder(const wchar_t* base, const ServerClass& serverClass,
                        RegistryText& handlerKey) noexcept {
  return StringCchPrintfW(handlerKey.data(), handlerKey.size(), L"%s\\shellex\\%s", base,
                          HandlerInterface(serverClass.kind));
}

// {base}\shellex\{interface} for the class's extension: {base} is the
// document type the extension's key names, when it names one, else the
// extension. Failing to read the extension's key is not an error.
HRESULT MakeHandlerKey(const ServerClass& serverClass, RegistryText& handlerKey) noexcept {
  const std::optional<DefaultValueText> documentType =
      ReadClassesRootDefault(serverClass.extension);
  const wchar_t* base =
      documentType && (*documentType)[0] != L'\0' ? documentType->data() : serverClass.extension;
  return HandlerKeyUnder(base, serverClass, handlerKey);
}

// `root`\...\PreviewHandlers, in the 64-bit view the shell reads (the same
// key on 32-bit Windows).
HRESULT OpenPreviewHandlers(HKEY root, bool create, UniqueHKey& key) noexcept {
  constexpr REGSAM kAccess = KEY_READ | KEY_WRITE | KEY_WOW64_64KEY;
  return Win32ToHresult(create ? RegCreateKeyExW(root, kPreviewHandlersKey, 0, nullptr, 0, kAccess,
                                                 nullptr, key.Put(), nullptr)
                               : RegOpenKeyExW(root, kPreviewHandlersKey, 0, kAccess, key.Put()));
}

// A preview class's own values: its display name and its host on the class
// key, and its entry in the list of preview handlers.
HRESULT RegisterPreviewValues(HKEY root, HKEY classes, const ServerClass& serverClass,
                              const ClassKeys& keys) noexcept {
  HRESULT result =
      WriteClassesString(classes, keys.classKey.data(), L"DisplayName", serverClass.displayName);
  if (SUCCEEDED(result))
    result = WriteClassesString(classes, keys.classKey.data(), L"AppID", PreviewHostAppId());
  UniqueHKey list;
  if (SUCCEEDED(result)) result = OpenPreviewHandlers(root, true, list);
  if (SUCCEEDED(result)) {
    result = WriteClassesString(list.Get(), L"", keys.clsidText.data(), serverClass.displayName);
  }
  return result;
}

// Whether CLSID\{clsid} is still registered under `root`\Software\Classes
// in either registry view. On 64-bit Windows the 32- and 64-bit DLLs each
// keep their class in their own view, while the handler keys under the
// extension are shared; on 32-bit Windows both reads see the one view.
bool RegisteredInEitherView(HKEY root, const ClassKeys& keys) noexcept {
  RegistryText name{};
  if (FAILED(FormatKeyName(name, L"Software\\Classes\\%s", keys.classKey.data()))) return true;
  for (const REGSAM view : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    UniqueHKey key;
    if (RegOpenKeyExW(root, name.data(), 0, REGSAM{KEY_READ} | view, key.Put()) == ERROR_SUCCESS) {
      return true;
    }
  }
  return false;
}

// Deletes `parent`\`name` (in registry view `view`) when it holds neither
// values nor subkeys: registration created it on the way to its values.
void DeleteIfEmpty(HKEY parent, const wchar_t* name, REGSAM view = 0) noexcept {
  UniqueHKey key;
  if (RegOpenKeyExW(parent, name, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      subkeys == 0 && values == 0) {
    key.Reset();
    RegDeleteKeyExW(parent, name, view, 0);
  }
}

// What one unregistration found: its first failure other than a key that
// is not there (already removed, or never written), and whether it removed
// anything at all.
class Removal {
 public:
  void Note(HRESULT result) noexcept {
    if (SUCCEEDED(result)) {
      removedAny_ = true;
    } else if (result != kNotFound && SUCCEEDED(firstFailure_)) {
      firstFailure_ = result;
    }
  }
  // S_OK, the first real failure, or kNotFound when nothing was there.
  HRESULT Result() const noexcept {
    if (FAILED(firstFailure_)) return firstFailure_;
    return removedAny_ ? S_OK : kNotFound;
  }

  static constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002);

 private:
  HRESULT firstFailure_ = S_OK;
  bool removedAny_ = false;
};

// Deletes the handler key `handlerKey` ({base}\shellex\{interface}) when
// it names this class (another program may have put its own class there
// since), then {base}\shellex and {base} where nothing else is left in them.
void DeleteHandlerKey(HKEY classes, RegistryText handlerKey, const ClassKeys& keys,
                      Removal& removal) noexcept {
  RegistryText named{};
  DWORD bytes = static_cast<DWORD>(named.size() * sizeof(wchar_t));
  const LONG status = RegGetValueW(classes, handlerKey.data(), nullptr, RRF_RT_REG_SZ, nullptr,
                                   named.data(), &bytes);
  if (status != ERROR_SUCCESS ||
      CompareStringOrdinal(named.data(), -1, keys.clsidText.data(), -1, TRUE) != CSTR_EQUAL) {
    return;
  }
  removal.Note(Win32ToHresult(RegDeleteTreeW(classes, handlerKey.data())));
  // handlerKey is {base}\shellex\{...}: cut it back one level at a time.
  for (int level = 0; level < 2; ++level) {
    *std::wcsrchr(handlerKey.data(), L'\\') = L'\0';
    DeleteIfEmpty(classes, handlerKey.data());
  }
}

// The handler key that registration wrote, as recorded on the class key:
// only a name that ends in this class's \shellex\{interface} is taken.
std::optional<RegistryText> RecordedHandlerKey(HKEY classes, const ServerClass& serverClass,
                                               const ClassKeys& keys) noexcept {
  RegistryText recorded{};
  DWORD bytes = static_cast<DWORD>(recorded.size() * sizeof(wchar_t));
  if (RegGetValueW(classes, keys.classKey.data(), kHandlerKeyValue, RRF_RT_REG_SZ, nullptr,
                   recorded.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegistryText tail{};
  if (FAILED(HandlerKeyUnder(L"", serverClass, tail))) return std::nullopt;
  const std::wstring_view name(recorded.data());
  if (name.size() <= std::wcslen(tail.data()) || !name.ends_with(tail.data())) return std::nullopt;
  return recorded;
}

HRESULT RegisterServerClass(HKEY root, HKEY classes, const ServerClass& serverClass,
                            const wchar_t* modulePath) noexcept {
  ClassKeys keys;
  HRESULT result = MakeClassKeys(serverClass, keys);
  if (SUCCEEDED(result)) {
    result = WriteClassesString(classes, keys.classKey.data(), nullptr, serverClass.classKeyName);
  }
  if (SUCCEEDED(result))
    result = WriteClassesString(classes, keys.serverKey.data(), nullptr, modulePath);
  if (SUCCEEDED(result)) {
    result = WriteClassesString(classes, keys.serverKey.data(), kThreadingModel, kApartment);
  }
  if (SUCCEEDED(result) && serverClass.kind == HandlerKind::kPreview)
    result = RegisterPreviewValues(root, classes, serverClass, keys);
  if (SUCCEEDED(result)) result = MakeHandlerKey(serverClass, keys.handlerKey);
  // Registered before under another document type: that handler key is
  // found no more once the class records this one, and goes now.
  if (SUCCEEDED(result)) {
    const std::optional<RegistryText> recorded = RecordedHandlerKey(classes, serverClass, keys);
    if (recorded && CompareStringOrdinal(recorded->data(), -1, keys.handlerKey.data(), -1, TRUE) !=
                        CSTR_EQUAL) {
      Removal stale;
      DeleteHandlerKey(classes, *recorded, keys, stale);
    }
  }
  if (SUCCEEDED(result)) {
    result = WriteClassesString(classes, keys.handlerKey.data(), nullptr, keys.clsidText.data());
  }
  if (SUCCEEDED(result)) {
    result =
        WriteClassesString(classes, keys.classKey.data(), kHandlerKeyValue, keys.handlerKey.data());
  }
  return result;
}

// The file `name` names, as the file system identifies it.
std::optional<BY_HANDLE_FILE_INFORMATION> FileIdentity(const wchar_t* name) noexcept {
  const HANDLE file = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return information;
}

// Whether the class's InprocServer32 names another file than `modulePath`
// (another install's copy, or one that is gone). Files are compared as the
// file system identifies them (volume and file index), so that another
// name of this module (an 8.3 name, a subst drive, a junction) is this
// module. A class without a server named is not another module's.
bool NamesAnotherModule(HKEY classes, const ClassKeys& keys, const wchar_t* modulePath) noexcept {
  RegistryText named{};
  DWORD bytes = static_cast<DWORD>(named.size() * sizeof(wchar_t));
  if (RegGetValueW(classes, keys.serverKey.data(), nullptr, RRF_RT_REG_SZ, nullptr, named.data(),
                   &bytes) != ERROR_SUCCESS) {
    return false;
  }
  const auto server = FileIdentity(named.data());
  const auto own = FileIdentity(modulePath);
  return !server || !own || server->dwVolumeSerialNumber != own->dwVolumeSerialNumber ||
         server->nFileIndexHigh != own->nFileIndexHigh ||
         server->nFileIndexLow != own->nFileIndexLow;
}

// Deletes the class, and its handler keys (and a preview class's entry in
// the list of preview handlers) unless the other bitness's DLL still has
// the class registered: these are theirs too. A class whose server is
// another module (another install's) is left as it is. The handler key is looked
// for where registration put it and where the extension leads now (another
// program may have changed the document type since), and under the
// extension itself. A class key that cannot be deleted keeps its handlers.
void UnregisterServerClass(HKEY root, HKEY classes, const ServerClass& serverClass,
                           const wchar_t* modulePath, Removal& removal) noexcept {
  ClassKeys keys;
  if (const HRESULT result = MakeClassKeys(serverClass, keys); FAILED(result)) {
    removal.Note(result);
    return;
  }
  if (NamesAnotherModule(classes, keys, modulePath)) return;
  const std::optional<RegistryText> recorded = RecordedHandlerKey(classes, serverClass, keys);
  const LONG status = RegDeleteTreeW(classes, keys.classKey.data());
  removal.Note(Win32ToHresult(status));
  if ((status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ||
      RegisteredInEitherView(root, keys)) {
    return;
  }
  if (serverClass.kind == HandlerKind::kPreview) {
    UniqueHKey list;
    // Only our entry. The machine's list is the system's and stays even when
    // empty; a user's list exists for per-user installs, and goes with the
    // last entry.
    if (SUCCEEDED(OpenPreviewHandlers(root, false, list))) {
      removal.Note(Win32ToHresult(RegDeleteValueW(list.Get(), keys.clsidText.data())));
      list.Reset();
      if (root == HKEY_CURRENT_USER) DeleteIfEmpty(root, kPreviewHandlersKey, KEY_WOW64_64KEY);
    }
  }
  if (recorded) DeleteHandlerKey(classes, *recorded, keys, removal);
  RegistryText now{};
  if (const HRESULT result = MakeHandlerKey(serverClass, now); FAILED(result)) {
    removal.Note(result);
  } else {
    DeleteHandlerKey(classes, now, keys, removal);
  }
  RegistryText underExtension{};
  if (SUCCEEDED(HandlerKeyUnder(serverClass.extension, serverClass, underExtension)))
    DeleteHandlerKey(classes, underExtension, keys, removal);
}

// The scope's Software\Classes under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER,
// opened (created when writing) here. Never HKEY_CLASSES_ROOT: writes there
// go to the user's classes wherever the key exists there already.
class ClassesKey {
 public:
  HRESULT Open(RegistrationScope scope, bool create) noexcept {
    root_ = scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    constexpr wchar_t kClasses[] = L"Software\\Classes";
    constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;
    const LONG status = create ? RegCreateKeyExW(root_, kClasses, 0, nullptr, 0, kAccess, nullptr,
                                                 key_.Put(), nullptr)
                               : RegOpenKeyExW(root_, kClasses, 0, kAccess, key_.Put());
    return Win32ToHresult(status);
  }
  HKEY Root() const noexcept { return root_; }
  HKEY Get() const noexcept { return key_.Get(); }

 private:
  HKEY root_ = nullptr;
  UniqueHKey key_;
};

// The module's file path; a path that fills the whole buffer may have been
// cut, and is refused.
HRESULT ModulePath(HMODULE module, RegistryText& modulePath) noexcept {
  const DWORD length =
      GetModuleFileNameW(module, modulePath.data(), static_cast<DWORD>(modulePath.size()));
  if (length == 0) return Win32ToHresult(static_cast<LONG>(GetLastError()));
  if (length >= modulePath.size()) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return S_OK;
}

}  // namespace

HRESULT RegisterServer(HMODULE module, RegistrationScope scope) noexcept {
  RegistryText modulePath{};
  if (const HRESULT result = ModulePath(module, modulePath); FAILED(result)) return result;
  ClassesKey classes;
  if (const HRESULT result = classes.Open(scope, true); FAILED(result)) return result;
  for (const ServerClass& serverClass : ServerClasses()) {
    const HRESULT result =
        RegisterServerClass(classes.Root(), classes.Get(), serverClass, modulePath.data());
    if (FAILED(result)) return result;
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

HRESULT UnregisterServer(HMODULE module, RegistrationScope scope) noexcept {
  RegistryText modulePath{};
  if (const HRESULT result = ModulePath(module, modulePath); FAILED(result)) return result;
  ClassesKey classes;
  if (const HRESULT result = classes.Open(scope, false); FAILED(result)) return result;
  Removal removal;
  for (const ServerClass& serverClass : ServerClasses()) {
    UnregisterServerClass(classes.Root(), classes.Get(), serverClass, modulePath.data(), removal);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return removal.Result();
}
