// vardek-rcgen: writes the Windows resource script of the driver's dialogs and the bitmap it
// names, from the dialog templates the driver runs.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DownloadBitmap.h"
#include "ResourceScript.h"
#include "ui/CFlashSetupDlg.h"
#include "ui/CMessageDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"

namespace {

// Writes the whole file or reports why not.
bool WriteFile(const std::string& path, const char* data, std::size_t size) {
  // Truncating replaces any earlier output instead of leaving a longer tail behind.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data, static_cast<std::streamsize>(size));
  file.close();
  // The stream state after close covers a failed open, a short write and a failed final flush
  // alike.
  if (file) return true;
  std::fprintf(stderr, "vardek-rcgen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vardek;
  CLI::App app{
      "Writes the Windows resource script of the driver's dialogs (DIALOGEX 5000, 5001, 5002, "
      "5007) and bitmap 5005 from the dialog templates the driver runs."};
  std::string rcPath;
  std::string bitmapPath;
  std::string bitmapReference;
  app.add_option("--rc", rcPath, "resource script to write")->required();
  app.add_option("--bitmap", bitmapPath, "BMP file of bitmap 5005 to write")->required();
  app.add_option("--bitmap-name", bitmapReference,
                 "the bitmap's file name as the resource compiler is to find it (default: "
                 "the --bitmap path)");
  // Returns from main at once for help or bad arguments, with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);
  // With no separate name, the script refers to the bitmap by the same path it is written to.
  if (bitmapReference.empty()) bitmapReference = bitmapPath;

  // Only the flash setup dialog has picture controls, so only it names the bitmap; the others pass
  // 0.
  const std::vector<rcgen::DialogResource> dialogs = {
      {&CSettingsDlg::Template(), 0},
      {&COptionsDlg::Template(), 0},
      {&CFlashSetupDlg::Template(), CFlashSetupDlg::kDownloadBitmap},
      {&CMessageDlg::Template(), 0},
  };
  const std::string script =
      rcgen::ResourceScript(dialogs, CFlashSetupDlg::kDownloadBitmap, bitmapReference);
  const std::vector<std::uint8_t> bitmap = rcgen::BmpFile(rcgen::DownloadPicture());
  // The bitmap is written first; if that fails the script is not written, so no script refers to a
  // missing bitmap.
  const bool written =
      WriteFile(bitmapPath, reinterpret_cast<const char*>(bitmap.data()), bitmap.size()) &&
      WriteFile(rcPath, script.data(), script.size());
  // 0 when both files were written, else 1.
  return written ? 0 : 1;
}
