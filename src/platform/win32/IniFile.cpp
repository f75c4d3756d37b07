// The configuration file through the system's private-profile functions.
#include "platform/IniFile.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

// A profile list: zero-ended entries, ended by an empty one. The system cuts a list that does
// not fit and reports size - 2; grow until it fits.
std::vector<wchar_t> ProfileList(const std::wstring& file, const wchar_t* section) {
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length =
        section != nullptr ? ::GetPrivateProfileSectionW(section, buffer.data(), size, file.c_str())
                           : ::GetPrivateProfileSectionNamesW(buffer.data(), size, file.c_str());
    if (length + 2 < size || buffer.size() >= (1u << 24)) {
      buffer.resize(length + 2u > buffer.size() ? buffer.size() : length + 2u, L'\0');
      return buffer;
    }
    buffer.resize(buffer.size() * 4);
  }
}

std::vector<std::wstring> Entries(const std::vector<wchar_t>& list) {
  std::vector<std::wstring> entries;
  for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
    std::wstring entry(&list[at]);
    at += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// The sections and keys as the system reads them, in the text form the snapshot parses.
IniSnapshot IniSnapshot::Load(std::string_view driverPath) {
  const std::wstring file = MapPath(driverPath).wstring();
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FromText({});
  std::wstring text;
  for (const std::wstring& section : Entries(ProfileList(file, nullptr))) {
    text += L"[" + section + L"]\r\n";
    for (const std::wstring& entry : Entries(ProfileList(file, section.c_str())))
      text += entry + L"\r\n";
  }
  return FromText(Narrow(text));
}

int ReadIniInt(std::string_view driverPath, std::string_view section, std::string_view key,
               int defaultValue) {
  return static_cast<int>(::GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(),
                                                  defaultValue,
                                                  MapPath(driverPath).wstring().c_str()));
}

bool WriteIniString(std::string_view driverPath, std::string_view section, std::string_view key,
                    std::string_view value) {
  return ::WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                      Widen(value).c_str(),
                                      MapPath(driverPath).wstring().c_str()) != 0;
}

}  // namespace vardek::platform
