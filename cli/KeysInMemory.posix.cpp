#include "cli/KeysInMemory.h"

#include <sys/resource.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

void KeepKeysOutOfDumps() {
  // Both limits, so that nothing the process runs later can raise them again.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
#ifdef __linux__
  // A core pattern that pipes to a handler (systemd-coredump, apport) takes
  // no notice of RLIMIT_CORE; it does of this.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}
