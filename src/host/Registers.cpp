#include "host/Registers.h"

#include <cstring>

namespace vardek {

namespace {
RegisterRecord image{};
std::atomic<std::uint32_t> lastStopPC{0};
}  // namespace

void RegisterRegisterView() {}
void RefreshRegisters() {}
std::uint32_t ReadStopPC() { return 0xFFFFFFFFu; }
void SetPC(std::uint32_t pc) { image.pc = pc; }
void WriteRegisters(const RegisterRecord& record) { std::memcpy(&image, &record, sizeof image); }
RegisterRecord& RegisterImage() { return image; }
std::uint32_t ImagePC() { return image.pc; }
std::atomic<std::uint32_t>& LastStopPC() { return lastStopPC; }
void ResetRegistersForTests() {
  image = RegisterRecord{};
  lastStopPC = 0;
}

}  // namespace vardek
