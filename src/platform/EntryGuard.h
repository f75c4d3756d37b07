#pragma once

#include <exception>

namespace vardek::platform {

// Tells the user in a message box that a call from the host ended in an unexpected error;
// what is the error's own text, or null. Never throws.
void ReportUnexpectedError(void* owner, const char* what) noexcept;

// Runs the body of a function the host calls. Nothing may be thrown across the C boundary:
// whatever is thrown (an allocation failure, an error thrown by a host callback) is
// reported with owner as the message box's owner, and the call ends with `failure`.
template <typename Result, typename Body>
Result Guarded(void* owner, Result failure, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    ReportUnexpectedError(owner, error.what());
  } catch (...) {
    ReportUnexpectedError(owner, nullptr);
  }
  return failure;
}

// The same for a function without a result.
template <typename Body>
void GuardedCall(void* owner, Body body) noexcept {
  Guarded(owner, 0, [&body] {
    body();
    return 0;
  });
}

}  // namespace vardek::platform
