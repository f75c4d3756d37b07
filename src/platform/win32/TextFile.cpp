#include "platform/TextFile.h"

#include <windows.h>

#include "platform/Paths.h"

namespace vardek::platform {

bool TextFile::Create(std::string_view driverPath) {
  fd_.Reset(::CreateFileW(MapPath(driverPath).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

bool TextFile::Write(std::string_view text) const {
  if (!fd_) return false;
  DWORD put = 0;
  return ::WriteFile(fd_.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) != 0 &&
         put == text.size();
}

}  // namespace vardek::platform
