/*
 * Zeroes all SFR storage, then sets SP and the four port latches.
 */
#include "sim/model/Memories.h"

#include "sim/model/Sfr.h"

namespace vardek::sim {

void Memories::ResetSfrs() {
  sfr.fill(0);
  SfrAt(sfr::kSp) = 0x07;
  for (const auto port : {sfr::kP0, sfr::kP1, sfr::kP2, sfr::kP3}) SfrAt(port) = 0xFF;
}

}  // namespace vardek::sim
