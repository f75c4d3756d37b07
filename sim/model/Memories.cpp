#include "sim/model/Memories.h"

#include "sim/model/Sfr.h"

namespace vardek::sim {

void Memories::resetSfrs() {
  sfr.fill(0);
  sfrAt(sfr::kSp) = 0x07;
  for (const auto port : {sfr::kP0, sfr::kP1, sfr::kP2, sfr::kP3}) sfrAt(port) = 0xFF;
}

}  // namespace vardek::sim
