// What a peer's long lines cost the host: a little more than the lines the protocol needs,
// whatever the peer sends, and nothing once the link has closed.
#include "CoverDebugFixture.h"
#include "HeapCounter.h"
#include "ScriptedPeer.h"

namespace vardek::test {
namespace {

using ::testing::ElementsAre;

// Thirty thousand words after the three the peer declared: within the longest line the
// socket library takes.
const std::string kPadding = [] {
  std::string padding;
  for (int i = 0; i < 30000; ++i) padding += " 0";
  return padding;
}();

std::vector<ScriptedPeer::Step> OpeningResets() {
  std::vector<ScriptedPeer::Step> steps;
  for (const char* cmd : {"0", "0", "2"}) {  // RESET, RESET, STOP
    steps.push_back({" 1 " + std::string(cmd) + " 0 0 0", "1 0 0"});
    steps.push_back({" 0 " + std::string(cmd) + " 1 0 0", "0 0 0"});
    steps.push_back({" 0 " + std::string(cmd) + " 0 0 0", "0 0 0"});
  }
  return steps;
}

// READ_SFR of ACC answered with the value 90 and the padding on every answer line.
std::vector<ScriptedPeer::Step> PaddedRead() {
  std::vector<ScriptedPeer::Step> steps = OpeningResets();
  steps.push_back({" 1 19 0 224 0", "1 0 90" + kPadding});
  steps.push_back({" 0 19 1 224 0", "0 0 90" + kPadding});
  steps.push_back({" 0 19 0 224 0", "0 0 0" + kPadding});
  return steps;
}

const std::vector<std::string> kOpening{"peer 1", "ToClient request cmd ack address dataout",
                                        "FromClient finished bp_stopped datain"};

using HostileLineTest = CoverDebugFixture;

TEST_F(HostileLineTest, AnswerWordsBeyondTheDeclaredOnesAreNotSplitOff) {
  ScriptedPeer scripted(port, kOpening, PaddedRead());
  ASSERT_EQ(link().Open(port, 0), 1);
  const std::size_t start = HeapBytesNow();
  ResetHeapPeak();
  int value = 0;
  ASSERT_EQ(link().ReadSfr(0xE0, value), 1);
  EXPECT_EQ(value, 90);
  // The socket library's buffers and the peer's own line take a few times the line; the
  // words beyond the declared three take nothing.
  EXPECT_LT(HeapPeakBytes() - start, 6 * kPadding.size());
  link().Close();
  EXPECT_THAT(scripted.Mismatches(), ElementsAre());
}

TEST_F(HostileLineTest, AClosedLinkLeavesNothingOfItsLinesInTheSocketLibrary) {
  ScriptedPeer scripted(port, kOpening, PaddedRead());
  ASSERT_EQ(link().Open(port, 0), 1);
  const std::size_t before = HeapBytesNow();
  int value = 0;
  ASSERT_EQ(link().ReadSfr(0xE0, value), 1);
  link().Close();
  EXPECT_THAT(scripted.Mismatches(), ElementsAre());
  EXPECT_LT(HeapBytesNow(), before + kPadding.size() / 4);
}

}  // namespace
}  // namespace vardek::test
