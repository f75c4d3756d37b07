// The target's serial bytes on the user's terminal, and the user's text for it.
#include <gtest/gtest.h>

#include "debug/SerialText.h"

namespace vardek::debug {
namespace {

TEST(SerialTextTest, OnlyPrintableTextReachesTheTerminal) {
  struct Case {
    std::string bytes;
    const char* shown;
  };
  for (const Case& c : {Case{"tick 01\r\n", "tick 01\n"}, Case{"a\tb", "a\tb"},
                        Case{"\x1b[2J", "\\x1B[2J"},  // no terminal control from the target
                        Case{std::string("\0\x7f\xff", 3), "\\x00\\x7F\\xFF"}, Case{"\r", ""}})
    EXPECT_EQ(PrintableSerial(c.bytes), c.shown);
}

}  // namespace
}  // namespace vardek::debug
