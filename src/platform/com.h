// The COM, shell and GDI surface that the provider, the loaders and the
// fronts use. On Windows these are the system's own declarations; elsewhere
// com_standin.h declares the same types with the same slot order and the
// same observable results.
#pragma once

#ifdef _WIN32
#include <windows.h>
// windows.h first: these need its types.
#include <objidl.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>
#else
#include "platform/com_standin.h"
#endif

// The offset of a class's face for an interface, as QITAB holds it (an
// int): mingw-w64's own gives a DWORD, which clang refuses as a narrowing
// inside QITABENT's braces.
#undef OFFSETOFCLASS
#define OFFSETOFCLASS(base, derived) \
  (static_cast<int>(reinterpret_cast<DWORD_PTR>(static_cast<base*>((derived*)8))) - 8)
