/*
 * Steps through arguments one option at a time; a "--name=value" argument is split, so Value
 * returns the attached part before it reads any further argument.
 */
#include "sim/common/CommandLine.h"

#include <utility>

namespace vardek::sim {

std::string_view ArgumentCursor::NextOption() {
  std::string_view arg = args_[index_++];
  // Drops a value that the previous option never took.
  attached_.reset();
  if (const auto equals = arg.find('=');
      arg.starts_with("--") && equals != std::string_view::npos) {
    attached_ = arg.substr(equals + 1);
    arg = arg.substr(0, equals);
  }
  return arg;
}

std::optional<std::string_view> ArgumentCursor::Value() {
  if (attached_) return std::exchange(attached_, std::nullopt);
  if (Done()) return std::nullopt;
  return args_[index_++];
}

}  // namespace vardek::sim
