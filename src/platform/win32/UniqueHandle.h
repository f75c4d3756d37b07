#pragma once

#include <utility>

namespace vardek::platform {

// Owns a Windows kernel handle (HANDLE, kept as void* so that no system header leaks out of
// the platform layer). An invalid handle value counts as none.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(void* handle) { Reset(handle); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  void* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset(void* handle = nullptr);

 private:
  void* handle_ = nullptr;
};

}  // namespace vardek::platform
