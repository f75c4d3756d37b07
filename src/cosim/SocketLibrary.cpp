/*
 * Binds the socket library's entry points by name from a loaded module and wraps the optional ones
 * so callers need not check them. Bind asks the module for all seven names, then Bound decides
 * success from the four required pointers alone.
 */
#include "cosim/SocketLibrary.h"

namespace vardek {
namespace {

template <typename Fn>
void BindOne(const platform::DynamicLibrary& module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(module.Symbol(name));
}

}  // namespace

bool SocketEntries::Bind(const platform::DynamicLibrary& module) {
  BindOne(module, "sockGetLine", sockGetLine);
  BindOne(module, "sockPutLine", sockPutLine);
  BindOne(module, "sockMakeServer", sockMakeServer);
  BindOne(module, "sockAcceptServer", sockAcceptServer);
  BindOne(module, "sockSetTimeout", sockSetTimeout);
  BindOne(module, "sockLastError", sockLastError);
  BindOne(module, "sockCloseSocket", sockCloseSocket);
  // Optional entries left null do not change the result; the wrappers below skip them.
  return Bound();
}

std::string SocketEntries::LastError() const {
  // Without the entry, or when it returns null, the reason is an empty string.
  const char* text = sockLastError != nullptr ? sockLastError() : nullptr;
  return text != nullptr ? text : "";
}

void SocketEntries::SetTimeout(int sock, int milliseconds) const {
  if (sockSetTimeout != nullptr) sockSetTimeout(sock, milliseconds);
}

}  // namespace vardek
