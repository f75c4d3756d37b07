// DllUv3Cap and EnumUv351: identification, the project's option text and the setup dialogs.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/OptionText.h"
#include "link/LinkEnvironment.h"
#include "platform/HostUi.h"
#include "ui/CFlashSetupDlg.h"
#include "ui/CSettingsDlg.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// The number that DllUv3Cap answers to code 2 and EnumUv351 returns after a successful parse; both
// identify the driver with the same value.
constexpr uint32_t kDeviceFamily = 8051;
constexpr const char* kNothingToDoText = "Nothing to do. All Download Functions are now disabled.";
constexpr const char* kNothingToDoCaption = "Flash Download Warning";

// The name and option texts are read only up to each field's size, so a field without a terminator
// is not read past its end; ParseOptionString turns them into the driver's settings.
void ParseRequest(const CapRequest& request) {
  ParseOptionString(FieldText(request.name, kNameTextSize),
                    FieldText(request.options, VARDEK_ENUM_OPTIONS_SIZE));
}

void WriteBack(CapRequest& request) {
  // Whole: a text cut in the middle of a number would be saved as another setting.
  FormatOptionString(request.options, kOptionTextSize);
}

// The project's text is parsed before the dialog opens, so the dialog starts from the current
// settings. On cancel the request's text is left as it was and 0 is returned; on OK the dialog's
// values are stored and the whole option text is written back.
uint32_t TargetSettings(CapRequest& request) {
  ParseRequest(request);
  CSettingsDlg dialog;
  if (dialog.DoModal() != VARDEK_IDOK) return 0;
  dialog.Store(HostState().hostWindow.load());
  WriteBack(request);
  return 1;
}

// Same order as the target settings. The warning follows only a confirmed dialog and only when the
// download-all option bit is clear.
uint32_t FlashDownloadSetup(CapRequest& request) {
  ParseRequest(request);
  CFlashSetupDlg dialog;
  if (dialog.DoModal() != VARDEK_IDOK) return 0;
  WriteBack(request);
  if ((DriverSettings().block.Options & kOptionDownloadAll) == 0)
    platform::ShowMessageBox(HostState().hostWindow.load(), kNothingToDoText, kNothingToDoCaption,
                             VARDEK_MB_OK | VARDEK_MB_ICONWARNING);
  return 1;
}

}  // namespace
}  // namespace vardek

// Codes 1 and 110 need a request with an option text and return 0 without one. Code 100 returns 1,
// and any unknown code returns 0.
extern "C" uint32_t VARDEK_CALL DllUv3Cap(uint32_t code, CapRequest* request) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    const bool hasText = request != nullptr && request->options != nullptr;
    switch (code) {
      case 1: return hasText ? TargetSettings(*request) : 0;
      case 2: return kDeviceFamily;
      case 100: return 1;
      case 110: return hasText ? FlashDownloadSetup(*request) : 0;
      default: return 0;
    }
  });
}

// Only code 2 with a record is served. The record pointer is kept in the link environment, and its
// texts are parsed within the sizes of its own arrays.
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

#if !defined(_WIN32)
extern "C" void VARDEK_CALL SetHostUi(const HostUi* ui) {
  vardek::Guarded<int>(0, [&] {
    vardek::platform::InstallHostUi(ui);
    return 0;
  });
}
#endif
