/*
 * Reads the window's arguments with Qt's parser into a single request and, for requests that need
 * no window, prints the answer and picks the exit status. ReadWindowCommandLine decides in a fixed
 * order: a parse error or any positional argument refuses, then help, version and screenshot are
 * tried, and with none of them set the window is run. AnswerWithoutWindow serves only the Help,
 * Version and Refused requests.
 */
#include "app/WindowCommandLine.h"

#include <QCommandLineParser>
#include <cstdio>

#include "resources/Version.h"

namespace {

constexpr int kExitUsage = 64;

}  // namespace

WindowCommandLine ReadWindowCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Flash programmer window for the TMS320F2801, F2802, F2806, F2808 and F2809:\n"
                     "loads TI COFF and TI ELF executables and the hex utility's Intel HEX and\n"
                     "TI-TXT files, and programs them through the Brontaflex POD.\n"
                     "brontaflex-cli runs the same operations from a terminal."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Draw the window as it starts into the PNG file FILE and exit."),
      QStringLiteral("FILE"));
  parser.addOption(screenshot);
  // Refusals come before help, so "--help extra" is refused with "Unexpected argument 'extra'."
  // rather than answered.
  if (!parser.parse(arguments)) {
    return {WindowCommandLine::Request::Refused, parser.errorText()};
  }
  if (!parser.positionalArguments().isEmpty()) {
    return {WindowCommandLine::Request::Refused,
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first())};
  }
  // "help-all" is tested by its name, as only the --help option object is kept here.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    return {WindowCommandLine::Request::Help, parser.helpText()};
  }
  if (parser.isSet(version)) {
    return {WindowCommandLine::Request::Version, QStringLiteral("brontaflex " BRONTAFLEX_VERSION)};
  }
  if (parser.isSet(screenshot)) {
    return {WindowCommandLine::Request::Screenshot, parser.value(screenshot)};
  }
  return {};
}

int AnswerWithoutWindow(const WindowCommandLine& commandLine) {
  if (commandLine.request == WindowCommandLine::Request::Refused) {
    std::fprintf(stderr, "brontaflex: %s\nTry 'brontaflex --help' for more information.\n",
                 qPrintable(commandLine.text));
    return kExitUsage;
  }
  // A newline is added only when the text lacks one, so help text ending in '\n' is not followed
  // by a blank line.
  std::printf("%s%s", qPrintable(commandLine.text), commandLine.text.endsWith('\n') ? "" : "\n");
  return 0;
}
