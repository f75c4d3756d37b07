// The serial relay and the trace history.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "host/DriverState.h"

namespace vardek {
namespace {

class HistoryTest : public test::HostFixture {
 protected:
  // Each test starts from a fresh session, so the history is empty until code 3 fills it.
  void SetUp() override {
    HostFixture::SetUp();
    Init(0x100);
  }
  std::uint32_t Hist(std::uint32_t code, std::int32_t index, std::int32_t direction = 0) {
    return exports.AG_HistFunc(code, index, direction);
  }
};

// Code 3 takes a sample of 10 entries and returns that count. Code 1 returns the address tagged
// 0xFF000000, such as 0xFF000049 at index 2. Indices 256 and -1, and code 2, give 0.
TEST_F(HistoryTest, FillsTheSampleAndServesItsEntries) {
  EXPECT_EQ(Hist(0, 3, 1), 0U);  // empty history
  EXPECT_EQ(Hist(3, 0), 10U);
  EXPECT_EQ(Hist(1, 2), 0xFF000049U);
  EXPECT_EQ(Hist(1, 10), 0xFF000050U);
  EXPECT_EQ(Hist(1, 0), 0xFF000000U);
  EXPECT_EQ(Hist(1, 256), 0U);
  EXPECT_EQ(Hist(1, -1), 0U);
  EXPECT_EQ(Hist(2, 1), 0U);
}

// Code 0 with direction 1 moves forward: index 3 gives 4, and index 10 has no next entry, giving
// 0. Direction 0 moves back: 3 gives 2, and 0 gives 0.
TEST_F(HistoryTest, MovesWithinTheEntries) {
  Hist(3, 0);
  EXPECT_EQ(Hist(0, 3, 1), 4U);
  EXPECT_EQ(Hist(0, 10, 1), 0U);
  EXPECT_EQ(Hist(0, 3, 0), 2U);
  EXPECT_EQ(Hist(0, 0, 0), 0U);
}

TEST_F(HistoryTest, NotFilledWhileTheTargetRunsAndEmptiedByANewSession) {
  HostState().running = 1;
  EXPECT_EQ(Hist(3, 0), 0U);
  HostState().running = 0;
  EXPECT_EQ(Hist(3, 0), 10U);
  Init(0x100);
  EXPECT_EQ(Hist(0, 1, 1), 0U);
}

class SerialTest : public test::HostFixture {};

// Code 1 sends one message, not posted, that carries the channel, the count and the caller's own
// text pointer. Code 2 also returns 0 but sends nothing.
TEST_F(SerialTest, Code1SendsOneSerialMessage) {
  static const char text[] = "hi";
  EXPECT_EQ(exports.AG_Serial(1, 2, 3, text), 0U);
  EXPECT_EQ(exports.AG_Serial(2, 2, 3, text), 0U);
  const auto messages = host.Messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_FALSE(messages[0].posted);
  EXPECT_EQ(messages[0].wParam, VARDEK_MSG_SERIAL);
  EXPECT_EQ(messages[0].serial.channel, 2U);
  EXPECT_EQ(messages[0].serial.count, 3U);
  EXPECT_EQ(messages[0].serial.data, text);
}

}  // namespace
}  // namespace vardek
