// Once a run has CSM keys, no core file and no other account's debugger can
// take them from its memory.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/CsmKeys.h"
#include "tests/support/ScratchDir.h"

namespace {

// What the process allows after taking the keys `args` give, as a child's
// exit status: 0 when it can dump no core and is not dumpable.
int DumpsAfterTakingKeys(const CliArgs& args) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit someCore{1 << 20, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &someCore);
    std::string error;
    const bool keys = ChosenCsmKeys(args, error).has_value();
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    _exit(!keys ? 3
                : (core.rlim_cur != 0 || core.rlim_max != 0 ? 1 : 0) |
                      (prctl(PR_GET_DUMPABLE) != 0 ? 2 : 0));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeysInMemoryTest, KeysFromAFileOrTheCommandLineAreKeptOutOfDumps) {
  const ScratchDir dir;
  const std::string keyFile = (dir.path() / "keys").string();
  std::ofstream(keyFile) << "1,2,3,4,5,6,7,8\n";
  std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read);
  for (const auto& [option, value] :
       {std::pair{"--csm-file", keyFile}, std::pair{"--csm", std::string("1,2,3,4,5,6,7,8")}}) {
    SCOPED_TRACE(option);
    CliArgs args;
    args.values[option] = {value};
    EXPECT_EQ(DumpsAfterTakingKeys(args), 0);
  }
}

}  // namespace
