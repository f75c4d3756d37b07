/*
 * Loads a driver shared library and binds its exports into the object's function pointers. The
 * library can be loaded either in place or from a private copy in the temporary directory. Load
 * returns null on any failure, with the reason in error when one is given. The destructor closes
 * the library and deletes the private copy, also on the failure paths, because the half-built
 * object is destroyed when null is returned.
 */
#include "hoststub/DriverLibrary.h"

#include <atomic>
#include <system_error>

#include "hoststub/LibraryLoader.h"

namespace vardek::hoststub {
namespace {

// The name is stem-pid-counter plus the extension, for example driver.dll becoming
// driver-4242-0.dll. The process id keeps processes apart, and the atomic counter keeps loads
// within one process apart.
std::filesystem::path PrivateCopyPath(const std::filesystem::path& original) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (original.stem().string() + "-" + std::to_string(ProcessId()) + "-" +
          std::to_string(counter++) + original.extension().string());
}

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& target, std::string* error) {
  // A null result means the export is missing; error names it only if the caller passed a place
  // for it.
  target = reinterpret_cast<Fn>(FindSymbol(handle, name));
  if (target == nullptr && error != nullptr) *error = std::string("missing export ") + name;
  return target != nullptr;
}

}  // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::filesystem::path& path,
                                                   bool privateCopy, std::string* error) {
  auto library = std::make_unique<DriverLibrary>(Token{});
  std::filesystem::path loadPath = path;
  if (privateCopy) {
    library->copy_ = PrivateCopyPath(path);
    std::error_code failure;
    // With the default options copy_file reports an error when the destination already exists.
    std::filesystem::copy_file(path, library->copy_, failure);
    if (failure) {
      if (error != nullptr) *error = "cannot copy " + path.string() + ": " + failure.message();
      // Clearing the path keeps the destructor from removing a file this load did not create.
      library->copy_.clear();
      return nullptr;
    }
    loadPath = library->copy_;
  }
  library->handle_ = OpenLibrary(loadPath);
  // copy_ stays set here, so destroying the library on return removes the copy.
  if (library->handle_ == nullptr) {
    if (error != nullptr) *error = LoadError();
    return nullptr;
  }
  void* h = library->handle_;
  // The && chain stops at the first missing export, so error names that one. The remaining
  // pointers stay unbound and the object is discarded.
  const bool bound = Bind(h, "AG_Init", library->AG_Init, error) &&
                     Bind(h, "AG_MemAcc", library->AG_MemAcc, error) &&
                     Bind(h, "AG_MemAtt", library->AG_MemAtt, error) &&
                     Bind(h, "AG_RegAcc", library->AG_RegAcc, error) &&
                     Bind(h, "AG_AllReg", library->AG_AllReg, error) &&
                     Bind(h, "AG_BpInfo", library->AG_BpInfo, error) &&
                     Bind(h, "AG_BreakFunc", library->AG_BreakFunc, error) &&
                     Bind(h, "AG_GoStep", library->AG_GoStep, error) &&
                     Bind(h, "AG_Serial", library->AG_Serial, error) &&
                     Bind(h, "AG_HistFunc", library->AG_HistFunc, error) &&
                     Bind(h, "DllUv3Cap", library->DllUv3Cap, error) &&
                     Bind(h, "EnumUv351", library->EnumUv351, error);
  if (!bound) return nullptr;
  // SetHostUi is required only when DriverTakesHostUi() is true.
  if (DriverTakesHostUi() && !Bind(h, "SetHostUi", library->SetHostUi, error)) return nullptr;
  return library;
}

DriverLibrary::~DriverLibrary() {
  // The library is closed first, so its file is no longer held when the copy is removed. Removal
  // errors are ignored.
  if (handle_ != nullptr) CloseLibrary(handle_);
  if (!copy_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(copy_, ignored);
  }
}

}  // namespace vardek::hoststub
