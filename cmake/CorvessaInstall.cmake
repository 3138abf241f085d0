# `cmake --install` lays the program out as a Linux desktop program: the executable in bin/, the
# modules it loads on first use in lib/corvessa/, its packaged files (.env, icons) in
# share/corvessa/, the desktop entry, the AppStream metainfo and the icon in the hicolor theme
# where desktops look for them.
include(GNUInstallDirs)
set(CORVESSA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/corvessa)
file(RELATIVE_PATH CORVESSA_DATA_DIR_FROM_BIN_DIR
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/corvessa)
file(RELATIVE_PATH CORVESSA_MODULE_DIR_FROM_BIN_DIR
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/corvessa)
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvessa_install_dirs.h.in
  ${CMAKE_BINARY_DIR}/generated/corvessa_install_dirs.h @ONLY)

function(corvessa_install_program target)
  set(assets ${PROJECT_SOURCE_DIR}/assets)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(CORVESSA_SHARED_LIBS)
    # A build with shared libraries (the test build) installs them privately, found from the
    # program's own place.
    set(libraries corvessa_core corvessa_data corvessa_uikit corvessa_shell)
    if(TARGET corvessa_livekit_proto)
      list(APPEND libraries corvessa_livekit_proto corvessa_livekit)
    endif()
    install(TARGETS ${libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvessa)
    file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/corvessa)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_bin}")
    set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  # The modules loaded on first use (src/modules) go where the program looks for them once installed.
  get_property(modules GLOBAL PROPERTY CORVESSA_PROGRAM_MODULES)
  install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvessa)
  if(TARGET corvessa_media)
    install(TARGETS corvessa_media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvessa)
    set_target_properties(corvessa_media PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  install(FILES ${assets}/.env DESTINATION ${CORVESSA_INSTALL_DATADIR})
  install(DIRECTORY ${assets}/icons DESTINATION ${CORVESSA_INSTALL_DATADIR})
  install(FILES ${assets}/corvessa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${assets}/com.corvessa.Corvessa.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${assets}/icons/gold_no_text/256x256.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME corvessa.png)
  install(FILES ${assets}/icons/corvessa.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # "corvessa://" links reach the program only once the desktop database of the tree the entry
  # went into knows its scheme handler; where the tool is missing, the desktop refreshes it later.
  install(CODE "
    find_program(CORVESSA_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(CORVESSA_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND \${CORVESSA_UPDATE_DESKTOP_DATABASE} -q
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
        RESULT_VARIABLE CORVESSA_DESKTOP_DATABASE_RESULT)
      if(NOT CORVESSA_DESKTOP_DATABASE_RESULT EQUAL 0)
        message(WARNING \"update-desktop-database failed: \${CORVESSA_DESKTOP_DATABASE_RESULT}\")
      endif()
    endif()")
endfunction()
