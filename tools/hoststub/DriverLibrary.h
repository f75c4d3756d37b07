#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "vardek/host_interface.h"

namespace vardek::hoststub {

// The exports of a driver, as the host calls them.
struct DriverExports {
  AG_InitFn AG_Init = nullptr;
  AG_MemAccFn AG_MemAcc = nullptr;
  AG_MemAttFn AG_MemAtt = nullptr;
  AG_RegAccFn AG_RegAcc = nullptr;
  AG_AllRegFn AG_AllReg = nullptr;
  AG_BpInfoFn AG_BpInfo = nullptr;
  AG_BreakFuncFn AG_BreakFunc = nullptr;
  AG_GoStepFn AG_GoStep = nullptr;
  AG_SerialFn AG_Serial = nullptr;
  AG_HistFuncFn AG_HistFunc = nullptr;
  DllUv3CapFn DllUv3Cap = nullptr;
  EnumUv351Fn EnumUv351 = nullptr;
  SetHostUiFn SetHostUi = nullptr;
};

// A deliverable loaded with dlopen, with its exports bound by name. Each Load can take a
// private copy of the file, so that every load starts with the driver's load-time state.
class DriverLibrary : public DriverExports {
 public:
  // Empty when the library cannot be loaded or an export is missing; error receives why.
  static std::unique_ptr<DriverLibrary> Load(const std::filesystem::path& path, bool privateCopy,
                                             std::string* error = nullptr);
  struct Token {
   private:
    Token() = default;
    friend class DriverLibrary;
  };
  explicit DriverLibrary(Token) {}
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

 private:
  void* handle_ = nullptr;
  std::filesystem::path copy_;
};

}  // namespace vardek::hoststub
