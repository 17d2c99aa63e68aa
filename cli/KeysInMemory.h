// Keeping the CSM keys that a run holds in memory out of reach of other
// users: no core file and no debugger attach by another account holds them.
// The build picks KeysInMemory.posix.cpp or KeysInMemory.windows.cpp.
#pragma once

// From now on, for the rest of the process: no core dump is written, and on
// Linux the process is no longer dumpable (no core, no ptrace by others, its
// /proc files root's). Called before any key is read. Windows leaves dumps
// to the machine's settings.
void KeepKeysOutOfDumps();
