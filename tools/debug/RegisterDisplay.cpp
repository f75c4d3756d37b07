/*
 * Turns the driver's register view into text and changes single registers through it. Both
 * RenderRegisters and ChangeRegister first call the value callback with the view's first item and
 * kViewSnapshot. Rendering then has every item write its value text into its own field, which is
 * read back through FieldText and Trim. FindRegister matches display names regardless of case, and
 * ChangeRegister builds the new value at the width the register takes.
 */
#include "debug/RegisterDisplay.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace vardek::debug {
namespace {

// Cuts only trailing blanks and '$', so "PC  $" becomes "PC", while a '$' inside a name stays.
std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '$')) text.pop_back();
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// strnlen keeps the read inside the array, so a name or value text that fills its whole field
// without a terminating NUL still ends at the field's size.
std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

// A view without items, without a value callback, or with zero items is shown as one notice and is
// never walked.
bool Usable(const RegisterViewDescriptor& view) {
  return view.items != nullptr && view.getValue != nullptr && view.itemCount > 0;
}

}  // namespace

std::string DisplayName(const RegisterViewItem& item) {
  return Trim(FieldText(item.name, sizeof item.name));
}

std::string RenderRegisters(const RegisterViewDescriptor& view) {
  if (!Usable(view)) return "The driver has described no register view.\n";
  view.getValue(&view.items[0], kViewSnapshot);
  for (std::uint32_t i = 0; i < view.itemCount; ++i) view.getValue(&view.items[i], kViewFormat);
  std::string text;
  // A view that declares no groups is shown as a single group 0 named "Regs", as in "Regs: A=12
  // B=00*".
  const std::uint32_t groups = std::max<std::uint32_t>(view.groupCount, 1);
  for (std::uint32_t g = 0; g < groups; ++g) {
    std::string line;
    for (std::uint32_t i = 0; i < view.itemCount; ++i) {
      const RegisterViewItem& item = view.items[i];
      // Items of other groups and unnamed items are left out, and a group with no item left gives
      // no line at all.
      if (item.group != g || item.isNamed == 0) continue;
      line += " " + DisplayName(item) + "=" +
              Trim(FieldText(item.valueText, sizeof item.valueText)) + (item.changed ? "*" : "");
    }
    if (line.empty()) continue;
    const std::string name =
        view.groups != nullptr && g < view.groupCount && view.groups[g].name != nullptr
            ? view.groups[g].name
            : "Regs";
    text += name + ":" + line + "\n";
  }
  return text;
}

RegisterViewItem* FindRegister(const RegisterViewDescriptor& view, std::string_view name) {
  if (view.items == nullptr) return nullptr;
  const std::string wanted = Lower(std::string(name));
  for (std::uint32_t i = 0; i < view.itemCount; ++i) {
    RegisterViewItem& item = view.items[i];
    if (item.isNamed != 0 && Lower(DisplayName(item)) == wanted) return &item;
  }
  return nullptr;
}

std::optional<std::string> ChangeRegister(const RegisterViewDescriptor& view, std::string_view name,
                                          std::uint32_t value) {
  RegisterViewItem* item = FindRegister(view, name);
  if (item == nullptr) return "no register '" + std::string(name) + "'";
  if (view.setValue == nullptr)
    return std::string("the driver's register view cannot change values");
  const std::string shown = DisplayName(*item);
  RegisterValue newValue{};
  // The PC takes the 32-bit member as given. DPTR is limited to 16 bits and any other register to
  // one byte, so 0x1FF for B gives "B takes one byte".
  if (item->isPc != 0) {
    newValue.u32 = value;
  } else if (Lower(shown) == "dptr") {
    if (value > 0xFFFF) return "DPTR takes 16 bits";
    newValue.u16 = static_cast<std::uint16_t>(value);
  } else {
    if (value > 0xFF) return shown + " takes one byte";
    newValue.u8 = static_cast<std::uint8_t>(value);
  }
  view.getValue(&view.items[0], kViewSnapshot);  // the change applies to the current registers
  if (view.setValue(item, &newValue) == 0)
    return "the driver did not change " + shown + " (the target is running or gone)";
  return std::nullopt;
}

}  // namespace vardek::debug
