// DllUv3Cap and EnumUv351: identification and the project's option text.
#include "host/ExportGuard.h"
#include "host/OptionText.h"
#include "link/LinkEnvironment.h"
#include "platform/HostUi.h"

namespace {

constexpr uint32_t kDeviceFamily = 8051;

}  // namespace

extern "C" uint32_t VARDEK_CALL DllUv3Cap(uint32_t code, CapRequest* /*request*/) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    switch (code) {
      case 2: return kDeviceFamily;
      case 100: return 1;
      default: return 0;  // the setup dialogs (1, 110) arrive with the user interface
    }
  });
}

extern "C" uint32_t VARDEK_CALL EnumUv351(EnumRecord* record, uint32_t code) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (code != 2 || record == nullptr) return 0;
    LinkEnvironment().enumRecord = record;
    ParseOptionString(FieldText(record->name, sizeof record->name),
                      FieldText(record->options, sizeof record->options));
    return kDeviceFamily;
  });
}

extern "C" void VARDEK_CALL SetHostUi(const HostUi* ui) {
  vardek::Guarded<int>(0, [&] {
    vardek::platform::InstallHostUi(ui);
    return 0;
  });
}
