# The Windows deliverables as users install them: both drivers, the socket library and the
# install text in one ZIP, made by CPack (`cmake --build DIR --target package`). Nothing else
# of the build is installed.
include_guard(GLOBAL)

install(FILES $<TARGET_FILE:Vardek_5V> $<TARGET_FILE:Vardek_3V3> $<TARGET_FILE:SocketUtil>
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/INSTALL-windows.txt DESTINATION . RENAME INSTALL.txt)
# Without their debugging sections: users need none, and they are most of each file.
if(CMAKE_STRIP)
  install(CODE "
    foreach(dll Vardek_5V.dll Vardek_3V3.dll libSocketUtil.dll)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${dll}\")
      endif()
    endforeach()")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(vardek_package_system win32)
else()
  set(vardek_package_system win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vardek)
set(CPACK_PACKAGE_VENDOR Tavmor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vardek target driver for the host debugger")
set(CPACK_PACKAGE_FILE_NAME "Vardek-${PROJECT_VERSION}-${vardek_package_system}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
