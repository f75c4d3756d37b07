// The templates of the driver's dialogs: what the dialog classes run, and what the Windows
// dialog resources are generated from.
#include <iterator>

#include "ui/CFlashSetupDlg.h"
#include "ui/CMessageDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"

namespace vardek {
namespace {

namespace settings_form {
using C = CSettingsDlg;
// The settings controls: id, kind, caption, then position, size and style flags. Labels with id -1
// are never addressed by code. The port list and the port number edit share position 59,59, and
// ApplyTabRule shows only one of them. Use Flash, Bank Switch, Xtal and Eprom Start start hidden.
// In a caption, "&" marks the keyboard mnemonic letter.
const HostDialogControl kControls[] = {
    {C::kCacheData, VARDEK_CTL_CHECKBOX, "Cache &Data", 129, 48, 61, 10, 0},
    {C::kCacheXdata, VARDEK_CTL_CHECKBOX, "Cache &Xdata", 129, 63, 57, 10, 0},
    {C::kCacheCode, VARDEK_CTL_CHECKBOX, "Cache &Code", 129, 78, 56, 10, 0},
    {C::kUseFlash, VARDEK_CTL_CHECKBOX, "Use Flash", 19, 100, 52, 10, VARDEK_STYLE_HIDDEN},
    {C::kBankSwitch, VARDEK_CTL_CHECKBOX, "Bank Switch", 129, 100, 60, 10, VARDEK_STYLE_HIDDEN},
    {VARDEK_IDOK, VARDEK_CTL_DEFAULT_BUTTON, "OK", 57, 134, 50, 16, 0},
    {VARDEK_IDCANCEL, VARDEK_CTL_BUTTON, "Cancel", 122, 134, 50, 16, 0},
    {C::kPortGroup, VARDEK_CTL_GROUPBOX, "Port Settings", 14, 37, 98, 59, VARDEK_STYLE_CENTER},
    {C::kPortList, VARDEK_CTL_DROPDOWN, "", 59, 59, 47, 85, VARDEK_STYLE_VSCROLL},
    {C::kBaudRate, VARDEK_CTL_EDIT, "", 59, 76, 47, 12, VARDEK_STYLE_AUTO_HSCROLL},
    {-1, VARDEK_CTL_STATIC, "&Port:", 21, 59, 25, 8, 0},
    {C::kBaudRateLabel, VARDEK_CTL_STATIC, "&Baudrate:", 21, 77, 35, 8, VARDEK_STYLE_RIGHT},
    {-1, VARDEK_CTL_GROUPBOX, "Cache Options", 118, 36, 86, 59, VARDEK_STYLE_CENTER},
    {C::kPortNumber, VARDEK_CTL_EDIT, "", 59, 59, 47, 12, VARDEK_STYLE_DIGITS_ONLY},
    {C::kXtalLabel, VARDEK_CTL_STATIC, "Xtal (MHz):", 20, 120, 45, 8, VARDEK_STYLE_HIDDEN},
    {C::kXtal, VARDEK_CTL_EDIT, "", 68, 118, 40, 14, VARDEK_STYLE_HIDDEN},
    {C::kEpromStart, VARDEK_CTL_EDIT, "", 169, 138, 30, 12, VARDEK_STYLE_HIDDEN},
    {C::kEpromStartLabel, VARDEK_CTL_STATIC, "Eprom Start:", 116, 140, 50, 10, VARDEK_STYLE_HIDDEN},
    {C::kTabs, VARDEK_CTL_TAB, "Tab1", 9, 7, 211, 100,
     VARDEK_STYLE_FIXED_TABS | VARDEK_STYLE_HOT_TRACK | VARDEK_STYLE_TOOLTIPS},
    {-1, VARDEK_CTL_STATIC, "passwd:", 116, 112, 29, 8, 0},
    {C::kPasswd, VARDEK_CTL_EDIT, "", 148, 110, 47, 14, 0},
};

// The count is taken from std::size of the array, so adding or removing a control keeps the
// template consistent. This dialog is placed at 0,0 and is 227 by 161.
const HostDialogTemplate kTemplate = {
    C::kTemplateId,
    "Settings  V1.0.1",
    0,
    0,
    227,
    161,
    "MS Sans Serif",
    8,
    VARDEK_DLG_POPUP | VARDEK_DLG_CAPTION | VARDEK_DLG_SYSMENU | VARDEK_DLG_MODALFRAME,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};
}  // namespace settings_form

namespace options_form {
using C = COptionsDlg;
// Three controls: two checkboxes and a multiline button. There is no OK or Cancel entry.
const HostDialogControl kControls[] = {
    {C::kDisassembleValidOnly, VARDEK_CTL_CHECKBOX, "&Disassemble Valid Code Only", 7, 6, 125, 10,
     0},
    {C::kSaveRomCache, VARDEK_CTL_BUTTON, "&Save ROM Cache As...", 7, 44, 125, 18,
     VARDEK_STYLE_MULTILINE},
    {C::kLogCommand, VARDEK_CTL_CHECKBOX, "&Log Command", 7, 21, 125, 9, 0},
};

// Unlike the settings and flash setup templates, this one carries the visible style and a 10-point
// font.
const HostDialogTemplate kTemplate = {
    C::kTemplateId,
    "Driver Options",
    0,
    0,
    139,
    69,
    "MS Sans Serif",
    10,
    VARDEK_DLG_POPUP | VARDEK_DLG_CAPTION | VARDEK_DLG_SYSMENU | VARDEK_DLG_MODALFRAME |
        VARDEK_DLG_VISIBLE,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};
}  // namespace options_form

namespace flash_setup_form {
using C = CFlashSetupDlg;
// A fixed OK/Cancel pair under a group of three flash-step checkboxes and the RST checkbox.
const HostDialogControl kControls[] = {
    {VARDEK_IDOK, VARDEK_CTL_DEFAULT_BUTTON, "OK", 7, 94, 50, 14, 0},
    {VARDEK_IDCANCEL, VARDEK_CTL_BUTTON, "Cancel", 78, 94, 50, 14, 0},
    {-1, VARDEK_CTL_GROUPBOX, "Download Function", 7, 7, 150, 82, 0},
    // Bitmap 5005: the word LOAD above a blue downward arrow.
    {-1, VARDEK_CTL_PICTURE, "LOAD", 15, 26, 20, 22, 0},
    {C::kEraseFlash, VARDEK_CTL_CHECKBOX, "Erase Flash", 48, 23, 82, 10, 0},
    {C::kProgramFlash, VARDEK_CTL_CHECKBOX, "Program Flash", 47, 36, 74, 10, 0},
    {C::kVerifyFlash, VARDEK_CTL_CHECKBOX, "Verify Flash", 47, 50, 68, 10, 0},
    // Shown and clickable; nothing sets or reads it.
    {C::kRstToIo, VARDEK_CTL_CHECKBOX, "Port \"RST\" change to \"IO\"", 29, 68, 116, 10, 0},
};

// 165 by 115 at 0,0, with the same modal frame styles as the settings dialog.
const HostDialogTemplate kTemplate = {
    C::kTemplateId,
    "Flash Download Setup",
    0,
    0,
    165,
    115,
    "MS Sans Serif",
    8,
    VARDEK_DLG_POPUP | VARDEK_DLG_CAPTION | VARDEK_DLG_SYSMENU | VARDEK_DLG_MODALFRAME,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};
}  // namespace flash_setup_form

namespace message_form {
// The message dialog's only control: a sunken, read-only, multiline edit that scrolls both ways
// for the text it shows.
const HostDialogControl kControls[] = {
    {CMessageDlg::kTextBoxId, VARDEK_CTL_EDIT, "", 3, 22, 129, 12,
     VARDEK_STYLE_MULTILINE | VARDEK_STYLE_READONLY | VARDEK_STYLE_VSCROLL |
         VARDEK_STYLE_AUTO_VSCROLL | VARDEK_STYLE_AUTO_HSCROLL | VARDEK_STYLE_SUNKEN},
};

// The only template with a non-zero position (180,150). It is resizable and has minimize and
// maximize boxes, and it has no buttons.
const HostDialogTemplate kTemplate = {
    CMessageDlg::kTemplateId,
    " Driver Message",
    180,
    150,
    137,
    58,
    "System",
    10,
    VARDEK_DLG_POPUP | VARDEK_DLG_CAPTION | VARDEK_DLG_SYSMENU | VARDEK_DLG_SIZING |
        VARDEK_DLG_MINIMIZEBOX | VARDEK_DLG_MAXIMIZEBOX,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};
}  // namespace message_form

}  // namespace

// Each Template returns an object with static storage, so the reference stays valid for the whole
// program run.
const HostDialogTemplate& CSettingsDlg::Template() { return settings_form::kTemplate; }

const HostDialogTemplate& COptionsDlg::Template() { return options_form::kTemplate; }

const HostDialogTemplate& CFlashSetupDlg::Template() { return flash_setup_form::kTemplate; }

const HostDialogTemplate& CMessageDlg::Template() { return message_form::kTemplate; }

}  // namespace vardek
