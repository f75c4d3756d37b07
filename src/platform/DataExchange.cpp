/*
 * Moves values between dialog fields and controls. Each exchange method first asks Skipped, then
 * either writes the field into the control or reads the control back into the field. A failed
 * parse or range check goes through Fail, which sets failed_. That flag turns every later call
 * into a no-op, so only the first error is shown and focused.
 */
#include "platform/DataExchange.h"

#include <cctype>
#include <limits>

#include "platform/Dialog.h"
#include "platform/HostUi.h"

namespace vardek::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that itself contains the pattern
  // is not replaced again.
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::optional<std::int32_t> DataExchange::ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // The sign is consumed only when present; "-" alone then fails at the digit check.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping past 2147483648 keeps long inputs from overflowing the 64-bit value, while
    // "-2147483648" can still pass.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  value = negative ? -value : value;
  // After the sign is applied, only the positive side can be out of range: "2147483648" fails
  // here, and "-2147483648" is accepted.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string DataExchange::RangeMessage(std::int32_t min, std::int32_t max) {
  std::string message = kRangeMessage;
  ReplaceAll(message, "%1", std::to_string(min));
  ReplaceAll(message, "%2", std::to_string(max));
  return message;
}

void DataExchange::Fail(int id, const std::string& message) {
  // Set before the message box, so everything after this returns at once from Skipped.
  failed_ = true;
  // Modal to the dialog: the user answers it before going on in the dialog.
  ShowMessageBox(dialog_.ownerWindow(), message, nullptr, VARDEK_MB_OK | VARDEK_MB_ICONWARNING);
  dialog_.SetFocus(id);
}

bool DataExchange::Skipped(int id) const {
  // The user can neither see nor change a hidden control: its field keeps the value it gave
  // the control, and no check can fail where the user could not put it right.
  return failed_ || (saving_ && !dialog_.IsItemVisible(id));
}

void DataExchange::Integer(int id, std::int32_t& field) {
  if (Skipped(id)) return;
  // When loading, the field is shown as decimal text and nothing is checked.
  if (!saving_) return dialog_.SetItemText(id, std::to_string(field));
  const auto value = ParseInteger(dialog_.ItemText(id));
  // On a failed parse the field keeps its old value.
  if (!value) return Fail(id, kIntegerMessage);
  field = *value;
}

void DataExchange::Integer(int id, std::int32_t& field, std::int32_t min, std::int32_t max) {
  if (Skipped(id)) return;
  if (!saving_) return dialog_.SetItemText(id, std::to_string(field));
  const auto value = ParseInteger(dialog_.ItemText(id));
  if (!value) return Fail(id, kIntegerMessage);
  // Example: "12" with min 0 and max 10 fails with "Please enter an integer between 0 and 10." and
  // leaves the field unchanged.
  if (*value < min || *value > max) return Fail(id, RangeMessage(min, max));
  field = *value;
}

void DataExchange::Text(int id, std::string& field) {
  if (Skipped(id)) return;
  if (saving_)
    field = dialog_.ItemText(id);
  else
    dialog_.SetItemText(id, field);
}

void DataExchange::Check(int id, std::int32_t& field) {
  if (Skipped(id)) return;
  if (saving_)
    field = dialog_.Check(id);
  else
    dialog_.SetCheck(id, field);
}

}  // namespace vardek::platform
