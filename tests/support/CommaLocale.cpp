/*
 * Sets LC_NUMERIC to de_DE.UTF-8 while the object lives, from the system's copy or else one built
 * with localedef in the given folder; the destructor sets "C" back.
 */
#include "tests/support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/Environment.h"

namespace {

constexpr const char* kName = "de_DE.UTF-8";

}  // namespace

CommaLocale::CommaLocale(const std::filesystem::path& folder) {
  active_ = std::setlocale(LC_NUMERIC, kName) != nullptr;
  if (active_) {
    return;
  }
  const std::string made = folder.string();
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + made + "/" + kName + "' 2>/dev/null";
  // The C library looks for locales in LOCPATH when it loads one.
  SetEnvironment("LOCPATH", made.c_str());
  // A failed localedef skips setlocale, leaving active_ false and the numeric locale as it was.
  active_ = std::system(command.c_str()) == 0 && std::setlocale(LC_NUMERIC, kName) != nullptr;
  SetEnvironment("LOCPATH", nullptr);
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_NUMERIC, "C");
}
