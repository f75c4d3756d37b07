#pragma once

#include "link/CDebug.h"

namespace vardek::test {

// A link with nothing behind it: every operation is the logging base operation and reports
// success, so that tests see what the base class does alone.
class NullLink final : public CDebug {
 public:
  int EraseChip() override { return 1; }
  int WriteFlash(int /*address*/, int /*value*/) override { return 1; }
  int ReadCodeByte(int /*address*/, int& /*value*/) override { return 1; }
  int ExecCommand(int /*command*/, int /*address*/, int& /*length*/, std::uint8_t* /*data*/,
                  int& result) override {
    result = 0;
    return 1;
  }
};

}  // namespace vardek::test
