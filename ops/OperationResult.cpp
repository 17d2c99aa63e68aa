/*
 * Turns a sector mask into comma-separated letters, with bit n giving 'A'+n: 0x0083 gives "A,B,H".
 */
#include "ops/OperationResult.h"

std::string SectorLetters(uint16_t mask) {
  std::string letters;
  for (unsigned sector = 0; sector < 16; ++sector) {
    if ((mask & (1u << sector)) != 0) {
      letters += std::string(letters.empty() ? "" : ",") + static_cast<char>('A' + sector);
    }
  }
  return letters;
}
