#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vardek/host_interface.h"

namespace vardek::rcgen {

// A dialog to write as a DIALOGEX resource; its picture controls show the bitmap given.
struct DialogResource {
  const HostDialogTemplate* dialogTemplate;
  int pictureBitmap = 0;
};

// A text as an rc string literal, quotes included: doubled quotes, escaped backslashes and
// line breaks; other bytes (UTF-8 included) pass unchanged.
std::string RcString(std::string_view text);

// The style expressions of a dialog and of a control, symbolic, as windows.h and commctrl.h
// name them.
std::string DialogStyle(std::uint32_t style);
std::string ControlStyle(const HostDialogControl& control);
// The extended style of a control, empty when it has none.
std::string ControlExtendedStyle(const HostDialogControl& control);

// One CONTROL line of a dialog body (without indentation or line end).
std::string ControlLine(const HostDialogControl& control, int pictureBitmap);
// The DIALOGEX resource of a template, from its header to END.
std::string DialogResourceText(const DialogResource& dialog);
// The whole script: code page, includes, the bitmap resource (bitmapPath as the rc reads it)
// and the dialogs.
std::string ResourceScript(const std::vector<DialogResource>& dialogs, int bitmapId,
                           std::string_view bitmapPath);

}  // namespace vardek::rcgen
