#pragma once

#include <memory>

#include "DriverFixture.h"
#include "RecordingLink.h"
#include "host/LinkHandling.h"
#include "host/TestHooks.h"

namespace vardek::test {

// The driver with recording links in place of the real ones: the static emulator link and
// the links made with new each report to their own journal.
class HostFixture : public DriverFixture {
 protected:
  void SetUp() override {
    SetLinksForTests([this](int) { return std::make_unique<RecordingLink>(journal); }, &staticLink);
    SetUpHost();
  }
  void TearDown() override { ResetDriverForTests(); }

  std::uint32_t Init(std::uint32_t code, std::uintptr_t argument = 0) {
    return host.Init(code, argument);
  }
  // Starts a session on the static link and drops what its opening left in the host's
  // records and the link's journal, so that a test sees only what it does itself.
  void StartSession() {
    ASSERT_EQ(Init(0x100), 0U);
    staticJournal->calls.clear();
    host.ClearRecords();
  }

  std::shared_ptr<LinkJournal> staticJournal = std::make_shared<LinkJournal>();
  std::shared_ptr<LinkJournal> journal = std::make_shared<LinkJournal>();
  RecordingLink staticLink{staticJournal};
};

}  // namespace vardek::test
