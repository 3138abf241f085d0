# Shared compile settings for our own targets: strict warnings and the precompiled Qt headers.
function(corvessa_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-deprecated-declarations -Wno-error=invalid-pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O2/-O3 takes the moves of a std::optional inside an aggregate for reads of
    # uninitialised memory; the warning stays shown but does not stop an optimised build.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
  endif()
  if(CORVESSA_UNITY)
    # In a batch every source is an included file, so GCC takes a coroutine frame holding a
    # file-local type for a header type leaking it; that only holds for real headers.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Every target reuses one precompiled header, built once. GCC only accepts it when the Qt
# module macros match those it was built with, so every user gets the same set.
set(CORVESSA_PCH_DEFINITIONS
  QT_CORE_LIB QT_GUI_LIB QT_NETWORK_LIB QT_SQL_LIB QT_WEBSOCKETS_LIB QT_DBUS_LIB QT_WIDGETS_LIB
  QT_SVG_LIB QT_HTTPSERVER_LIB)

function(corvessa_use_pch target)
  target_compile_definitions(${target} PRIVATE ${CORVESSA_PCH_DEFINITIONS})
  target_link_libraries(${target} PRIVATE Qt6::Gui Qt6::Network QCoro6::Core)
  target_precompile_headers(${target} REUSE_FROM corvessa_pch)
endfunction()
