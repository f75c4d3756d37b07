#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The stand-ins' command lines: numbers, options with their values, fault descriptions.
namespace vardek::sim {

// A whole decimal number, or hexadecimal after "0x"; nothing for any other text.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// One option and its argument, if it takes one: "--name value" or "--name=value".
class ArgumentCursor {
 public:
  explicit ArgumentCursor(std::span<const std::string_view> args) : args_(args) {}
  bool Done() const { return index_ >= args_.size(); }
  // The next option name; an attached "=value" is kept for value().
  std::string_view NextOption();
  std::optional<std::string_view> Value();
  bool HasAttachedValue() const { return attached_.has_value(); }

 private:
  std::span<const std::string_view> args_;
  std::size_t index_ = 0;
  std::optional<std::string_view> attached_;
};

// "KIND[,KEY=VALUE]...": faultOf(kind) gives the fault of a known kind, apply(fault, key, value)
// sets one setting or tells what is wrong with it.
template <typename Fault, typename FaultOf, typename Apply>
std::variant<Fault, std::string> ParseFaultText(std::string_view text, FaultOf faultOf,
                                                Apply apply) {
  const auto comma = text.find(',');
  std::optional<Fault> fault = faultOf(text.substr(0, comma));
  if (!fault) return "unknown fault kind '" + std::string(text.substr(0, comma)) + "'";
  std::string_view rest =
      comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  while (!rest.empty()) {
    const auto next = rest.find(',');
    const std::string_view setting = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    const auto equals = setting.find('=');
    if (equals == std::string_view::npos)
      return "expected KEY=VALUE, got '" + std::string(setting) + "'";
    if (auto error = apply(*fault, setting.substr(0, equals), setting.substr(equals + 1)))
      return *error;
  }
  return *fault;
}

}  // namespace vardek::sim
