// The window's command line: --help, --version and --screenshot FILE, read
// the way Qt's parser reads options. Qt's own options (-platform...) are
// taken out by the application before these are read.
#pragma once

#include <QString>
#include <QStringList>

struct WindowCommandLine {
  enum class Request { Window, Screenshot, Help, Version, Refused };
  Request request = Request::Window;
  // The picture's file for Screenshot; what to print for Help, Version and Refused.
  QString text;
};

WindowCommandLine ReadWindowCommandLine(const QStringList& arguments);

// Prints the answer to Help, Version or Refused (a usage error, on stderr) and
// returns the exit status: 0, or 64 for bad usage as the command line exits.
int AnswerWithoutWindow(const WindowCommandLine& commandLine);
