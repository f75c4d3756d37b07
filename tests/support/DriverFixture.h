#pragma once

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "StaticExports.h"
#include "TempPrefix.h"
#include "host/DriverState.h"
#include "host/TestHooks.h"
#include "hoststub/HostStandIn.h"

namespace vardek::test {

// The driver core in its load-time state, a private prefix and project folder, virtual time
// and a host that has handed over its window, callback and project record.
class DriverFixture : public ::testing::Test {
 protected:
  DriverFixture() { ResetDriverForTests(); }
  ~DriverFixture() override { ResetDriverForTests(); }

  void SetUpHost(const std::string& optionText = "") {
    host.SetUp(prefix.project().string(), optionText);
  }

  TempPrefix prefix;
  FakeClock clock;
  hoststub::DriverExports exports = StaticExports();
  hoststub::HostStandIn host{exports};
};

}  // namespace vardek::test
