/*
 * Reset closes the handle it holds, then takes the new one, storing INVALID_HANDLE_VALUE as null
 * so the wrapper reads as empty.
 */
#include "platform/win32/UniqueHandle.h"

#include <windows.h>

namespace vardek::platform {

void UniqueHandle::Reset(void* handle) {
  if (handle_ != nullptr) ::CloseHandle(handle_);
  handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace vardek::platform
