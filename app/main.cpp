// brontaflex: the TMS320F280x programmer window.
#include <QCoreApplication>
#include <algorithm>
#include <csignal>

#include "app/CProgrammerApp.h"
#include "app/WindowCommandLine.h"

namespace {

// Qt's own options are words after a single dash (-platform, -style), which
// only the window's application takes out of the arguments.
bool MayHoldQtOptions(const QStringList& arguments) {
  return std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& argument) {
    return argument.size() > 2 && argument.startsWith('-') && !argument.startsWith("--");
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A run log at the size limit (ulimit -f) fails its write, which the window
  // says, instead of ending the window in the middle of an operation.
  std::signal(SIGXFSZ, SIG_IGN);
  // Help, the version and a usage error are answered before Qt looks for a
  // display, so that they work where there is none; with Qt's own options
  // among the arguments, once the window's application has taken those out.
  {
    const QCoreApplication core(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const WindowCommandLine early = ReadWindowCommandLine(arguments);
    using Request = WindowCommandLine::Request;
    if (early.request == Request::Help || early.request == Request::Version ||
        (early.request == Request::Refused && !MayHoldQtOptions(arguments))) {
      return AnswerWithoutWindow(early);
    }
  }
  CProgrammerApp app(argc, argv);
  return app.Run();
}
