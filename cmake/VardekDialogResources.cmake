# vardek_add_dialog_resources(<target>...): generates the dialog resources (DIALOGEX 5000,
# 5001, 5002, 5007 and bitmap 5005) from the dialog templates with vardek-rcgen and compiles
# them into each target with the resource compiler. Windows builds only.
#
# In a cross build vardek-rcgen is built for the build machine in a sub-build of
# tools/rcgen with the build machine's compiler (VARDEK_HOST_CXX_COMPILER), so that no
# emulator is needed to run it. Its sub-build runs on every build and is a no-op when nothing
# changed, so that a changed template always reaches the resources.
include_guard(GLOBAL)

set(VARDEK_HOST_CXX_COMPILER "c++" CACHE STRING
    "C++ compiler of the build machine, for vardek-rcgen in a cross build")

function(vardek_add_dialog_resources)
  if(NOT TARGET vardek_dialog_resources)
    if(CMAKE_CROSSCOMPILING)
      include(ExternalProject)
      set(native_dir ${PROJECT_BINARY_DIR}/rcgen-native)
      set(generator ${native_dir}/vardek-rcgen)
      set(launcher_args)
      if(CMAKE_CXX_COMPILER_LAUNCHER)
        set(launcher_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
      endif()
      ExternalProject_Add(vardek_rcgen_native
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/rcgen
        BINARY_DIR ${native_dir}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
                   -DCMAKE_CXX_COMPILER=${VARDEK_HOST_CXX_COMPILER} ${launcher_args}
        INSTALL_COMMAND ""
        BUILD_ALWAYS TRUE
        BUILD_BYPRODUCTS ${generator})
      set(generator_target vardek_rcgen_native)
    else()
      set(generator $<TARGET_FILE:vardek-rcgen>)
      set(generator_target vardek-rcgen)
    endif()

    set(out ${PROJECT_BINARY_DIR}/resources)
    file(MAKE_DIRECTORY ${out})
    add_custom_command(
      OUTPUT ${out}/VardekDialogs.rc ${out}/download.bmp
      COMMAND ${generator} --rc ${out}/VardekDialogs.rc --bitmap ${out}/download.bmp
      DEPENDS ${generator_target} ${generator}
      COMMENT "Generating the dialog resources"
      VERBATIM)
    add_custom_target(vardek_dialog_resources
      DEPENDS ${out}/VardekDialogs.rc ${out}/download.bmp)
    set_property(GLOBAL PROPERTY VARDEK_DIALOG_RC ${out}/VardekDialogs.rc)
  endif()

  get_property(rc GLOBAL PROPERTY VARDEK_DIALOG_RC)
  foreach(target IN LISTS ARGN)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE
      OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/resources/download.bmp)
    add_dependencies(${target} vardek_dialog_resources)
  endforeach()
endfunction()
