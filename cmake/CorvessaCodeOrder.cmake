# Start-up code laid together. The program's own executable holds about 10 MiB of code, and what
# runs before the first frame is spread over all of it: every page it touches makes the kernel map
# the 64 KiB around it, so a start touched most of the file. In an optimised build every function of
# the program's code (src/) gets a section of its own, and the executable is linked by lld, which
# puts the functions listed in cmake/startup_code_order.txt first, side by side (regenerate the list
# with bench/startup_code_order.py). The list only moves code: an entry that no longer exists is
# skipped, a function missing from it stays where it was, so a stale list costs start-up time,
# never correctness.
#
# The relative relocations (one for each pointer into the program in a vtable or a meta-object:
# about 20 000) are packed (DT_RELR), so the loader reads 7 KiB of them instead of half a megabyte
# (cmake/glibc_relr_need.cpp tells the loader they are).
#
# Every symbol a library or a plugin binds (a plugin's relocations, each function's first call) is
# looked up in the libraries in the order the executable names them, and most of them are Qt
# Core's, the C and C++ runtimes' and Qt Gui's and Widgets'. The executable names those first, so
# they answer before the network, storage and other libraries are asked: about a quarter of the
# loader's lookup work before the first frame. (Left to itself, CMake puts a library behind
# everything that needs it; the link options come before the link libraries.)
#
# Debug and sanitized trees keep linking with mold: their link time is the one CI waits for.
set(CORVESSA_STARTUP_CODE_ORDER ${CMAKE_SOURCE_DIR}/cmake/startup_code_order.txt)
find_program(CORVESSA_LLD ld.lld)
option(CORVESSA_CODE_ORDER "Lay the start-up code together in optimised builds (needs ld.lld)" ON)

set(_corvessa_optimised "$<NOT:$<CONFIG:Debug>>")

# Each function in a section of its own, in the optimised build of the directory that calls it
# (src/: the program's code and its modules).
macro(corvessa_code_in_sections)
  if(CORVESSA_CODE_ORDER AND CORVESSA_LLD AND NOT CORVESSA_SANITIZE)
    add_compile_options($<${_corvessa_optimised}:-ffunction-sections>)
  endif()
endmacro()

# Links the executable `target` with its start-up code first, in optimised builds.
function(corvessa_order_startup_code target)
  if(NOT CORVESSA_CODE_ORDER OR CORVESSA_SANITIZE)
    return()
  endif()
  if(NOT CORVESSA_LLD)
    message(STATUS "ld.lld not found: ${target} links without its start-up code laid together")
    return()
  endif()
  target_link_options(${target} PRIVATE
    $<${_corvessa_optimised}:-fuse-ld=lld;LINKER:--symbol-ordering-file=${CORVESSA_STARTUP_CODE_ORDER}>
    $<${_corvessa_optimised}:LINKER:--no-warn-symbol-ordering;LINKER:--pack-dyn-relocs=relr>)
  target_link_options(${target} PRIVATE $<${_corvessa_optimised}:$<TARGET_FILE:Qt6::Core>;LINKER:-l:libc.so.6;LINKER:-l:libstdc++.so.6;$<TARGET_FILE:Qt6::Gui>;$<TARGET_FILE:Qt6::Widgets>>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CORVESSA_STARTUP_CODE_ORDER})
  set(_relr_need ${CMAKE_SOURCE_DIR}/cmake/glibc_relr_need.cpp)
  target_sources(${target} PRIVATE $<${_corvessa_optimised}:${_relr_need}>)
  set_source_files_properties(${_relr_need} TARGET_DIRECTORY ${target} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()
