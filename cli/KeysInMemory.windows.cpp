#include "cli/KeysInMemory.h"

#include <windows.h>

void KeepKeysOutOfDumps() {
  // Windows Error Reporting writes a dump of a crashed program only when
  // asked to; its dialog is where a user would be asked, so none is shown.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}
