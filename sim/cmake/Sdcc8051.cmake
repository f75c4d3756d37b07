# Builds 8051 programs with SDCC at build time, for the reference tests and the benchmark.
#
#   vardek_add_8051_programs(<target> OUTPUT_DIR <dir> C_SOURCES <files...> ASM_SOURCES <files...>
#                            [DEBUG_INFO])
#
# Each source becomes <dir>/<name>.ihx plus its .map (symbol addresses); <target> builds them all.
# DEBUG_INFO adds SDCC's debug records, <dir>/<name>.cdb, its listing <dir>/<name>.rst and a
# copy of the C source, for the C sources.
# When sdcc is missing the target still exists and builds nothing: the programs are absent and
# whatever needs them fails with a message naming the missing tool.
find_program(VARDEK_SDCC sdcc)
find_program(VARDEK_SDAS8051 sdas8051)
find_program(VARDEK_SDLD sdld)
find_program(VARDEK_S51 s51)

function(vardek_add_8051_programs target)
  cmake_parse_arguments(ARG "DEBUG_INFO" "OUTPUT_DIR" "C_SOURCES;ASM_SOURCES" ${ARGN})
  set(debug_flags)
  set(debug_outputs)
  set(outputs)
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})
  if(VARDEK_SDCC)
    foreach(source IN LISTS ARG_C_SOURCES)
      get_filename_component(name ${source} NAME_WE)
      get_filename_component(absolute ${source} ABSOLUTE)
      set(ihx ${ARG_OUTPUT_DIR}/${name}.ihx)
      if(ARG_DEBUG_INFO)
        # As a debugger finds them beside a program SDCC built in place: the debug records, the
        # relocated listing (the addresses of bit variables) and the source.
        set(debug_flags --debug)
        set(debug_outputs ${name}.obj/${name}.cdb ${name}.obj/${name}.rst ${absolute})
      endif()
      add_custom_command(OUTPUT ${ihx} ${ARG_OUTPUT_DIR}/${name}.map
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}/${name}.obj
        COMMAND ${VARDEK_SDCC} -mmcs51 ${debug_flags} --out-fmt-ihx -o ${name}.obj/ ${absolute}
        COMMAND ${CMAKE_COMMAND} -E copy ${name}.obj/${name}.ihx ${name}.obj/${name}.map ${debug_outputs} ${ARG_OUTPUT_DIR}/
        WORKING_DIRECTORY ${ARG_OUTPUT_DIR}
        DEPENDS ${absolute}
        COMMENT "sdcc ${name}.c"
        VERBATIM)
      list(APPEND outputs ${ihx})
    endforeach()
  endif()
  if(VARDEK_SDAS8051 AND VARDEK_SDLD)
    foreach(source IN LISTS ARG_ASM_SOURCES)
      get_filename_component(name ${source} NAME_WE)
      get_filename_component(absolute ${source} ABSOLUTE)
      set(ihx ${ARG_OUTPUT_DIR}/${name}.ihx)
      add_custom_command(OUTPUT ${ihx} ${ARG_OUTPUT_DIR}/${name}.map
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}/${name}.obj
        COMMAND ${VARDEK_SDAS8051} -plosgff ${name}.obj/${name}.rel ${absolute}
        COMMAND ${VARDEK_SDLD} -n -m -w -i ${name}.obj/${name}.ihx ${name}.obj/${name}.rel
        COMMAND ${CMAKE_COMMAND} -E copy ${name}.obj/${name}.ihx ${name}.obj/${name}.map ${ARG_OUTPUT_DIR}/
        WORKING_DIRECTORY ${ARG_OUTPUT_DIR}
        DEPENDS ${absolute}
        COMMENT "sdas8051 ${name}.asm"
        VERBATIM)
      list(APPEND outputs ${ihx})
    endforeach()
  endif()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
