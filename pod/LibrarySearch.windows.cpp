#include "pod/LibrarySearch.h"

#include <windows.h>

namespace {

// Resolved at run time: a program that imports it does not start at all on a
// Windows 7 without KB2533623.
using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

FARPROC KernelFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

bool LibrarySearchFlagsSupported() {
  // The update brought the flags and AddDllDirectory together; Microsoft
  // names the function as the test for the flags.
  return KernelFunction("AddDllDirectory") != nullptr;
}

void SearchLibrariesInSystemFolderOnly() {
  // FARPROC claims a signature of its own; this is the function's real one.
  const auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
      reinterpret_cast<void (*)()>(KernelFunction("SetDefaultDllDirectories")));
  if (setDirectories != nullptr) {
    setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}
