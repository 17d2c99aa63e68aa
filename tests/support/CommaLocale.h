// A numeric locale whose decimal mark is a comma, as a German or French
// desktop has, for the tests of what must not follow the locale.
#pragma once

#include <filesystem>

// LC_NUMERIC is de_DE.UTF-8 while this lives, made with localedef in `folder`
// when the system has none; back to "C" after.
class CommaLocale {
 public:
  explicit CommaLocale(const std::filesystem::path& folder);
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // False when no such locale could be had (no locale sources, no localedef).
  bool active() const { return active_; }

 private:
  bool active_ = false;
};
