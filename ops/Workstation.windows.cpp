/*
 * Answers the workstation questions on Windows: the clock in UTC through gmtime_s, and the machine
 * and user names from the COMPUTERNAME and USERNAME environment variables, as UTF-8.
 */
#include "ops/Workstation.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "image/Utf8Path.h"

std::string UtcTimeNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_s(&utc, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

namespace {

// An unset variable gives empty text.
std::string WideEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value != nullptr ? Utf8FromPath(value) : "";
}

}  // namespace

std::string HostName() {
  return WideEnvironment(L"COMPUTERNAME");
}

std::string UserName() {
  return WideEnvironment(L"USERNAME");
}

unsigned long ProcessId() {
  return GetCurrentProcessId();
}
