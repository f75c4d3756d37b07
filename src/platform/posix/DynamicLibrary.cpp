/*
 * Loads, unloads and looks up symbols in one shared library through dlopen, dlclose and dlsym.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace vardek::platform {

bool DynamicLibrary::Load(const std::filesystem::path& path) {
  // Any library already held is released first, so an object holds at most one handle.
  Unload();
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void DynamicLibrary::Unload() {
  if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace vardek::platform
