#pragma once

namespace vardek {

// Runs an export's body; nothing may be thrown across the C boundary, so anything thrown
// (an allocation failure) becomes the export's failure value.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace vardek
