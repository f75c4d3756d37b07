#pragma once

#include "HostFixture.h"

namespace vardek::test {

// Every test in a session already started on the recording static link, with empty records.
class SessionFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    StartSession();
  }
};

}  // namespace vardek::test
