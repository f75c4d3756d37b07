# 32-bit Linux build of the driver's portable code, so that its tests run with the pointer and
# size_t widths of the 32-bit Windows deliverables:
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
# Needs Debian's g++-multilib; scripts/test-i386.sh builds and runs what needs no pseudo-terminal.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The system's GoogleTest is a 64-bit library: build its sources with these flags.
set(VARDEK_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from the system's sources")
