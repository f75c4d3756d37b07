# The same sources as a 64-bit Windows build, for machines whose kernel runs no 32-bit
# programs (and so no 32-bit wine): the Windows tests run here under wine64.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VARDEK_MINGW_TRIPLE x86_64-w64-mingw32)
set(VARDEK_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
