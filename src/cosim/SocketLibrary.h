#pragma once

#include <string>

#include "platform/DynamicLibrary.h"

namespace vardek {

#if defined(_WIN32)
inline constexpr const char* kSocketLibraryName = "libSocketUtil.dll";
#else
inline constexpr const char* kSocketLibraryName = "libSocketUtil.so";
#endif

// The entry points of the socket library, bound by name.
struct SocketEntries {
  using MakeServerFn = int (*)(int port, int flags);
  using AcceptServerFn = int (*)(int server, char** peerName);
  using PutLineFn = int (*)(int sock, const char* text);
  using GetLineFn = char* (*)(int sock, int flags);
  using SetTimeoutFn = int (*)(int sock, int milliseconds);
  using LastErrorFn = const char* (*)();
  using CloseSocketFn = int (*)(int sock);

  MakeServerFn sockMakeServer = nullptr;
  PutLineFn sockPutLine = nullptr;
  GetLineFn sockGetLine = nullptr;
  AcceptServerFn sockAcceptServer = nullptr;
  // Optional: a library without them waits as it likes and gives no reasons.
  SetTimeoutFn sockSetTimeout = nullptr;
  LastErrorFn sockLastError = nullptr;
  // Optional: closes a handle and frees what the library keeps for it.
  CloseSocketFn sockCloseSocket = nullptr;

  bool Bound() const {
    return sockMakeServer != nullptr && sockPutLine != nullptr && sockGetLine != nullptr &&
           sockAcceptServer != nullptr;
  }
  // Binds the four required entry points and the optional ones; false when one of the four is
  // missing.
  bool Bind(const platform::DynamicLibrary& module);
  void Clear() { *this = SocketEntries{}; }
  // The library's reason for its last failure on this thread, or empty.
  std::string LastError() const;
  void SetTimeout(int sock, int milliseconds) const;
};

}  // namespace vardek
