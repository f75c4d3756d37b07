/*
 * Feeds the host's register window: a table of named items for R0–R7, A, B, SP, DPTR, PC, PSW and
 * its flags, formatted from a file-level snapshot of the registers. RegisterRegisterView hands the
 * host the groups, the items and two callbacks. A snapshot request to GetRegisterValue copies the
 * register image into the snapshot, and later item requests format text from it and set each
 * item's changed and redraw marks. SetRegisterValue writes one item through ChangeRegisters and
 * replaces the snapshot with the result.
 */
#include "host/RegisterView.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/Registers.h"
#include "host/RequestGate.h"
#include "host/TestHooks.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

// Ids 0–7 are R0–R7, 257–263 are the PSW flags in kFlags order, and 264 is the unnamed item.
enum ItemId : std::uint16_t {
  kAcc = 16,
  kB = 17,
  kSp = 18,
  kDptr = 19,
  kPc = 20,
  kPsw = 256,
  kFirstFlag = 257,
  kLastFlag = 263,
  kEmpty = 264,
};

constexpr std::uint32_t kRequestClassShift = 28;
// The request's top four bits pick its class. These two classes ignore the request or take a
// snapshot, and any other class formats the item.
constexpr std::uint32_t kRequestIgnore = 0x4;
constexpr std::uint32_t kRequestSnapshot = 0x8;

struct PswFlag {
  std::uint8_t mask;
  std::uint8_t shift;
};
// Indexed by flag id minus 257, in the order p, f1, ov, rs, f0, ac, cy. rs spans two bits, so its
// value runs from 0 to 3.
constexpr PswFlag kFlags[] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x18, 3},
                              {0x20, 5}, {0x40, 6}, {0x80, 7}};

const RegisterViewGroup kGroups[kRegisterViewGroups] = {{0, 3, "Regs"}, {0, 3, "Sys"}};

struct ItemName {
  std::uint16_t id;
  const char* name;
};
constexpr ItemName kItemNames[kRegisterViewItems] = {
    {0, "R0"},      {1, "R1"},     {2, "R2"},   {3, "R3"},    {4, "R4"},   {5, "R5"},
    {6, "R6"},      {7, "R7"},     {kAcc, "A"}, {kB, "B"},    {kSp, "SP"}, {kDptr, "DPTR"},
    {kPc, "PC  $"}, {kPsw, "PSW"}, {257, "p"},  {258, "f1"},  {259, "ov"}, {260, "rs"},
    {261, "f0"},    {262, "ac"},   {263, "cy"}, {kEmpty, ""},
};

std::array<RegisterViewItem, kRegisterViewItems> InitialItems() {
  std::array<RegisterViewItem, kRegisterViewItems> items{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    RegisterViewItem& item = items[i];
    const ItemName& n = kItemNames[i];
    item.one = 1;
    // R0–R7 form the first group and everything else the second. PC and PSW start marked changed.
    item.group = n.id < 8 ? 0 : 1;
    item.id = n.id;
    std::strncpy(item.name, n.name, sizeof item.name);
    item.isPc = n.id == kPc ? 1 : 0;
    item.isNamed = n.id == kEmpty ? 0 : 1;
    item.changed = n.id == kPc || n.id == kPsw ? 1 : 0;
  }
  return items;
}

// Shared state: GetRegisterValue formats items from snapshot, SetRegisterValue replaces it, and
// the accessors below hand out both.
std::array<RegisterViewItem, kRegisterViewItems> items = InitialItems();
RegisterRecord snapshot{};

bool IsByteItem(std::uint16_t id) { return id < 8 || (id >= kAcc && id <= kSp) || id == kPsw; }
bool IsFlagItem(std::uint16_t id) { return id >= kFirstFlag && id <= kLastFlag; }
const PswFlag& FlagOf(std::uint16_t id) { return kFlags[id - kFirstFlag]; }
bool IsChangeable(std::uint16_t id) {
  return IsByteItem(id) || id == kDptr || id == kPc || IsFlagItem(id);
}

std::uint32_t ByteValue(std::uint16_t id) {
  switch (id) {
    case kAcc: return snapshot.acc;
    case kB: return snapshot.b;
    case kSp: return snapshot.sp;
    case kPsw: return snapshot.psw;
    default: return snapshot.r[id];
  }
}

void WriteText(RegisterViewItem& item, const char* format, std::uint32_t value) {
  std::snprintf(item.valueText, sizeof item.valueText, format, static_cast<unsigned>(value));
}

bool TextEmpty(const RegisterViewItem& item) { return item.valueText[0] == '\0'; }

void TakeSnapshot() {
  snapshot = CopyOfRegisterImage();
  // When the host has given a PC variable, it follows each snapshot.
  if (std::uint32_t* pcVariable = HostState().hostPCVar.load()) *pcVariable = snapshot.pc;
  HandleTargetLost();
}

void FormatPc(RegisterViewItem& item) {
  const std::uint32_t pc = snapshot.pc;
  // The text is rewritten only on a new PC or an empty text and shows only the low 16 bits. PC
  // never keeps the changed mark.
  if (pc != item.lastValue || TextEmpty(item)) {
    WriteText(item, "0x%04x", pc & 0xFFFF);
    item.redraw = 1;
  }
  item.lastValue = pc;
  item.changed = 0;
}

// The item's value, after its text has been brought up to date.
std::uint32_t FormatValue(RegisterViewItem& item) {
  const std::uint16_t id = item.id;
  if (IsByteItem(id)) {
    const std::uint32_t value = ByteValue(id);
    // Byte items compare with the low byte of lastValue, and DPTR with its low 16 bits.
    if (value != (item.lastValue & 0xFF) || TextEmpty(item)) WriteText(item, "0x%02x", value);
    return value;
  }
  if (id == kDptr) {
    const std::uint32_t value = snapshot.dph * 256U + snapshot.dpl;
    if (value != (item.lastValue & 0xFFFF) || TextEmpty(item)) WriteText(item, "0x%04x", value);
    return value;
  }
  if (IsFlagItem(id)) {
    const PswFlag& flag = FlagOf(id);
    const std::uint32_t value =
        static_cast<std::uint32_t>((snapshot.psw & flag.mask) >> flag.shift);
    if (value != item.lastValue || TextEmpty(item)) WriteText(item, "%d       ", value);
    return value;
  }
  return 0;
}

void FormatItem(RegisterViewItem& item) {
  item.redraw = 0;
  if (item.id == kPc) {
    FormatPc(item);
    return;
  }
  // These ids return with redraw cleared and nothing else touched.
  if (item.id == 21 || item.id == 22) return;
  const std::uint32_t value = FormatValue(item);
  // A new value is marked and redrawn, and one unchanged update later the mark is cleared and the
  // item redrawn once more. Example: A goes from 0x00 to 0x05, so changed becomes 1. The next
  // update still reads 0x05, so changed returns to 0.
  if (value == item.lastValue && item.changed != 0) {
    item.changed = 0;
    item.redraw = 1;
  } else if (value != item.lastValue) {
    item.changed = 1;
    item.redraw = 1;
  }
  item.lastValue = value;
  item.formatCookie = 0;
}

// Applies a change of a changeable item to a register record.
void ApplyChange(RegisterRecord& record, std::uint16_t id, const RegisterValue& value) {
  if (id < 8) {
    record.r[id] = value.u8;
  } else if (id == kAcc) {
    record.acc = value.u8;
  } else if (id == kB) {
    record.b = value.u8;
  } else if (id == kSp) {
    record.sp = value.u8;
  } else if (id == kDptr) {
    record.dpl = static_cast<std::uint8_t>(value.u16 & 0xFF);
    record.dph = static_cast<std::uint8_t>(value.u16 >> 8);
  } else if (id == kPc) {
    // Keeps the low 16 bits under top byte 0xFF, so 0x1234 becomes 0xFF001234.
    record.pc = (value.u32 & 0xFFFF) | 0xFF000000;
  } else if (id == kPsw) {
    record.psw = value.u8;
  } else if (IsFlagItem(id)) {
    const PswFlag& flag = FlagOf(id);
    // The flag value is shifted into place and masked. Setting rs to 2 gives 0x10, and bits beyond
    // the field are dropped, so rs 5 gives 0x08.
    record.psw = static_cast<std::uint8_t>((record.psw & ~flag.mask) |
                                           ((value.u8 << flag.shift) & flag.mask));
  }
}

}  // namespace

void RegisterRegisterView() {
  const HostCallback callback = LinkEnvironment().hostCallback.load();
  // Without a host callback the view is not registered.
  if (callback == nullptr) return;
  RegisterViewDescriptor descriptor{kRegisterViewGroups, kRegisterViewItems, kGroups,
                                    items.data(),        GetRegisterValue,   SetRegisterValue};
  callback(VARDEK_CB_REGISTER_VIEW, reinterpret_cast<std::uintptr_t>(&descriptor));
}

// The register view's callbacks are the host's to call, as the exports are.
void VARDEK_CALL GetRegisterValue(RegisterViewItem* item, std::uint32_t request) {
  GuardedCall([item, request] {
    if (TargetIsLost()) return;
    const std::uint32_t requestClass = request >> kRequestClassShift;
    if (requestClass == kRequestIgnore) return;
    if (requestClass == kRequestSnapshot) {
      TakeSnapshot();
      return;
    }
    if (item != nullptr) FormatItem(*item);
  });
}

std::uint32_t VARDEK_CALL SetRegisterValue(RegisterViewItem* item, const RegisterValue* value) {
  return Guarded<std::uint32_t>(0, [item, value]() -> std::uint32_t {
    // Answers 0 and changes nothing when the target is lost or running, the turn is refused, or
    // the item cannot be changed. It answers 1 after a write.
    if (TargetIsLost() || HostState().running.load() != 0) return 0;
    const LinkTurn turn(TurnKind::kAccess);
    if (!turn.granted()) return 0;
    if (item == nullptr || value == nullptr || !IsChangeable(item->id)) return 0;
    // Built on what the target holds now, not on the snapshot: a memory window's writes since
    // the snapshot stay.
    snapshot = ChangeRegisters(
        [id = item->id, &value](RegisterRecord& record) { ApplyChange(record, id, *value); });
    // The emulator's register file carries no program counter: a new PC goes to the target
    // on its own, and a go starts from it.
    if (item->id == kPc) {
      SetPC(snapshot.pc);
      LastStopPC() = snapshot.pc;
    }
    HandleTargetLost();
    return 1;
  });
}

const RegisterViewGroup* RegisterViewGroups() { return kGroups; }
RegisterViewItem* RegisterViewItems() { return items.data(); }
const RegisterRecord& RegisterViewSnapshot() { return snapshot; }

void ResetRegisterViewForTests() {
  items = InitialItems();
  snapshot = RegisterRecord{};
}

}  // namespace vardek
