#include "cli/KeysInMemory.h"

void KeepKeysOutOfDumps() {
  // Windows has no switch of a process's own for this: whether a crash leaves
  // a dump is the machine's Windows Error Reporting setting (LocalDumps), an
  // administrator's to make.
}
