# Shared by the mingw-w64 toolchain files: the threads-capable "posix" compilers (std::thread
# and std::mutex need them) for VARDEK_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VARDEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARDEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARDEK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARDEK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each DLL and program needs nothing beside it but system DLLs: the C, C++ and threads
# runtimes are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here run under wine: the tests, and the tools the build itself runs.
find_program(VARDEK_WINE NAMES ${VARDEK_WINE_NAMES} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VARDEK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDEK_WINE})
endif()
