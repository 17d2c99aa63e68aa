/*
 * Gives the current calendar time, broken down in the local time zone.
 */
#include "pod/LocalTime.h"

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
