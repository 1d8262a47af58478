# What `cmake --install` puts where:
#   BINDIR/keskade-control, BINDIR/keskade-reg
#   LIBDIR/keskade/keskade.cpl, libkeskade-framework.so, libkeskade-qt.so
#   DATADIR/applications/keskade.desktop
#   DATADIR/icons/hicolor/WxH/apps/keskade.png, at each size of the applet's icon
# The libraries find each other through $ORIGIN, the programs find them
# through their run paths (tools/CMakeLists.txt).
install(TARGETS keskade-control keskade-reg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS keskade-cpl keskade-framework LIBRARY DESTINATION ${KESKADE_INSTALL_LIBDIR})
if(TARGET keskade-qt)
  install(TARGETS keskade-qt LIBRARY DESTINATION ${KESKADE_INSTALL_LIBDIR})
endif()

# The desktop entry opens the applet through the installed host; its name and
# description are those the applet gives the control panel.
set(KESKADE_CONTROL_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/keskade-control)
configure_file(${PROJECT_SOURCE_DIR}/resources/keskade.desktop.in ${PROJECT_BINARY_DIR}/keskade.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/keskade.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The entry's icon, the applet's: the icon theme's folders are made afresh
# from the .ico, so that they hold its sizes and nothing else.
if(TARGET icon-theme-pngs)
  set(theme ${PROJECT_BINARY_DIR}/hicolor)
  add_custom_command(
    OUTPUT ${theme}.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${theme}
    COMMAND icon-theme-pngs ${PROJECT_SOURCE_DIR}/resources/applet.ico ${theme} keskade
    COMMAND ${CMAKE_COMMAND} -E touch ${theme}.stamp
    DEPENDS icon-theme-pngs ${PROJECT_SOURCE_DIR}/resources/applet.ico
    COMMENT "Making the applet's icon theme PNG files"
    VERBATIM)
  add_custom_target(icon-theme ALL DEPENDS ${theme}.stamp)
  install(DIRECTORY ${theme} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
