#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardek::platform {

class Dialog;

// Moves a dialog's fields into its controls, or the controls' contents back into the fields
// with validation. The first failed check shows its message, puts the focus on the control at
// fault and ends the transfer: later steps do nothing. Hidden controls are not read back.
class DataExchange {
 public:
  static constexpr const char* kIntegerMessage = "Please enter an integer.";
  static constexpr const char* kRangeMessage = "Please enter an integer between %1 and %2.";

  DataExchange(Dialog& dialog, bool saveAndValidate) : dialog_(dialog), saving_(saveAndValidate) {}

  bool saving() const { return saving_; }
  bool failed() const { return failed_; }

  // An edit holding a decimal integer.
  void Integer(int id, std::int32_t& field);
  // The same, which must also lie in min..max.
  void Integer(int id, std::int32_t& field, std::int32_t min, std::int32_t max);
  void Text(int id, std::string& field);
  // A check box's tick, 0 or 1.
  void Check(int id, std::int32_t& field);

  // A decimal integer as the edit holds it: blanks around, an optional sign, digits; none
  // when it is anything else or does not fit 32 bits.
  static std::optional<std::int32_t> ParseInteger(std::string_view text);
  // "%1" and "%2" of the range message filled in.
  static std::string RangeMessage(std::int32_t min, std::int32_t max);

 private:
  void Fail(int id, const std::string& message);
  bool Skipped(int id) const;

  Dialog& dialog_;
  bool saving_;
  bool failed_ = false;
};

}  // namespace vardek::platform
