#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Environment.h"

namespace vardek::platform {
namespace {

// Local time is UTC for the test; the zone the user had comes back afterwards.
class LocalTimeTest : public ::testing::Test {
 protected:
  LocalTimeTest() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    test::SetEnv("TZ", "UTC0");
    Reset();
  }
  ~LocalTimeTest() override {
    if (saved_)
      test::SetEnv("TZ", *saved_);
    else
      test::UnsetEnv("TZ");
    Reset();
  }

 private:
  static void Reset() {
#if defined(_WIN32)
    ::_tzset();
#else
    ::tzset();
#endif
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalTimeTest, StampsGoOnPast2038) {
  struct Case {
    std::int64_t seconds;
    const char* stamp;
  };
  const Case cases[] = {
      {1481730067, "12/14/16 15:41:07 Wednesday"},
      {2147483647, "01/19/38 03:14:07 Tuesday"},
      {2147483648, "01/19/38 03:14:08 Tuesday"},  // one past the last 32-bit second
      {2214129600, "02/29/40 12:00:00 Wednesday"},
      {4294967296, "02/07/06 06:28:16 Sunday"},  // past the unsigned 32-bit range too
  };
  for (const Case& c : cases) EXPECT_EQ(LocalTimeStampAt(c.seconds), c.stamp) << c.seconds;
}

}  // namespace
}  // namespace vardek::platform
