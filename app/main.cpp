// brontaflex: the TMS320F280x programmer window.
#include <csignal>

#include "app/CProgrammerApp.h"

int main(int argc, char** argv) {
  // A run log at the size limit (ulimit -f) fails its write, which the window
  // says, instead of ending the window in the middle of an operation.
  std::signal(SIGXFSZ, SIG_IGN);
  CProgrammerApp app(argc, argv);
  return app.Run();
}
