/*
 * Test base for memory tests. Request 0x100 opens a session on the recording static link, and its
 * call journal is then emptied. Every helper drives AG_MemAcc through the one reused address
 * record. Read and Write are codes 1 and 2 of that call, and Calls copies the static journal for
 * comparison.
 */
#pragma once

#include <string>
#include <vector>

#include "HostFixture.h"
#include "settings/DriverSettings.h"

namespace vardek::test {

// A session on the recording static link; each test starts with an empty call journal.
class MemoryFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_EQ(Init(0x100), 0U);
    staticJournal->calls.clear();
  }

  std::uint16_t MemAcc(std::uint32_t code, std::uint32_t address, std::uint8_t* buffer,
                       std::uint32_t count) {
    // errorAddress starts at 0xDEADBEEF so that a test can tell whether the export wrote it.
    record = AddressRecord{address, 0xDEADBEEF};
    return exports.AG_MemAcc(code, buffer, &record, count);
  }
  std::uint16_t Read(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
    return MemAcc(1, address, buffer, count);
  }
  std::uint16_t Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    // The export takes a non-const buffer, so the bytes are copied before the call.
    std::vector<std::uint8_t> copy = bytes;
    return MemAcc(2, address, copy.data(), static_cast<std::uint32_t>(copy.size()));
  }
  void SetOptions(std::uint32_t options) { DriverSettings().block.Options = options; }
  std::vector<std::string> Calls() const { return staticJournal->calls; }
  void ClearCalls() { staticJournal->calls.clear(); }

  AddressRecord record{};
};

}  // namespace vardek::test
