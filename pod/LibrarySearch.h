// Where Windows looks for the libraries a program loads by name. Windows only:
// the programs' Windows entry points and the D2XX loader use it.
#pragma once

// Whether this Windows takes the LOAD_LIBRARY_SEARCH_* flags of LoadLibraryEx
// and SetDefaultDllDirectories: Windows 8 on, and Windows 7 with KB2533623.
bool LibrarySearchFlagsSupported();

// From now on every library loaded by name comes from System32 only, never
// from the program's folder or the current one, where anyone may leave a DLL.
// Nothing where the system cannot: the D2XX loader then names its file by its
// full path in System32 instead.
void SearchLibrariesInSystemFolderOnly();
