# What `cmake --install` puts where:
#   BINDIR/keskade-control, BINDIR/keskade-reg
#   LIBDIR/keskade/keskade.cpl, libkeskade-framework.so, libkeskade-qt.so
#   MANDIR/man1/keskade-control.1, keskade-reg.1
#   with the Qt front-end: DATADIR/applications/keskade.desktop and
#   DATADIR/icons/hicolor/WxH/apps/keskade.png, at each size of the applet's icon
# The libraries find each other through $ORIGIN, the programs find them
# through their run paths (tools/CMakeLists.txt).

# Whatever the umask of the install (or of the build, which made the icon
# theme's folders), every folder is 0755, every library and data file 0644
# and every program 0755, as CMake installs programs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The desktop entry opens the applet's Qt windows through the installed
# host, and comes with the icon it names; without the Qt front-end the host
# would run the console, which a desktop entry does not show.
if(TARGET keskade-qt)
  # The entry is made at install time, so that Exec names the host under the
  # prefix this install uses (`cmake --install --prefix`); DESTDIR moves where
  # the file goes, not the program it names. Its name and description are
  # those the applet gives the control panel. It is made in a folder of its
  # own, as installs to other prefixes may run at once. It comes first, so
  # that a prefix it cannot name fails the install before anything is put in.
  string(CONFIGURE [[
    # A relative prefix is taken from the folder the install runs in, as the
    # files are; Exec needs the absolute path.
    cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE keskade_prefix)
    set(keskade_bindir "@CMAKE_INSTALL_BINDIR@")
    set(keskade_datadir "@CMAKE_INSTALL_DATADIR@")
    cmake_path(ABSOLUTE_PATH keskade_bindir BASE_DIRECTORY "${keskade_prefix}" NORMALIZE)
    cmake_path(ABSOLUTE_PATH keskade_datadir BASE_DIRECTORY "${keskade_prefix}" NORMALIZE)
    set(keskade_program "${keskade_bindir}/keskade-control")
    # A desktop entry's value holds no control character, and a line break
    # there would start a key of its own.
    set(keskade_controls "")
    foreach(code RANGE 1 31)
      string(ASCII ${code} keskade_control)
      string(APPEND keskade_controls "${keskade_control}")
    endforeach()
    string(ASCII 127 keskade_control)
    if(keskade_program MATCHES "[${keskade_controls}${keskade_control}]")
      message(FATAL_ERROR "The desktop entry cannot start the host at \"${keskade_program}\": "
        "the path holds a line break or another control character, which the entry's Exec cannot hold. "
        "Install to a prefix without one.")
    endif()
    # Exec is one quoted word, the host's path: inside the quotes ", `, $ and
    # \ take a backslash, and % is written %%, as it starts a field code;
    # then every backslash is doubled, since a reader undoes a string value's
    # escapes before the quoting.
    set(KESKADE_CONTROL_EXEC "${keskade_program}")
    foreach(character "\\" "\"" "`" "$")
      string(REPLACE "${character}" "\\${character}" KESKADE_CONTROL_EXEC "${KESKADE_CONTROL_EXEC}")
    endforeach()
    string(REPLACE "%" "%%" KESKADE_CONTROL_EXEC "${KESKADE_CONTROL_EXEC}")
    string(REPLACE "\\" "\\\\" KESKADE_CONTROL_EXEC "\"${KESKADE_CONTROL_EXEC}\"")
    string(RANDOM LENGTH 16 keskade_entry_folder)
    set(keskade_entry_folder "@PROJECT_BINARY_DIR@/desktop-entry-${keskade_entry_folder}")
    configure_file("@PROJECT_SOURCE_DIR@/resources/keskade.desktop.in" "${keskade_entry_folder}/keskade.desktop"
      @ONLY)
    file(INSTALL DESTINATION "${keskade_datadir}/applications" TYPE FILE
      FILES "${keskade_entry_folder}/keskade.desktop")
    file(REMOVE_RECURSE "${keskade_entry_folder}")
  ]] desktop_entry @ONLY)
  install(CODE "${desktop_entry}")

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
    install(DIRECTORY ${theme} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
      DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS} FILE_PERMISSIONS ${data_permissions})
  endif()
endif()

install(TARGETS keskade-control keskade-reg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS keskade-cpl keskade-framework LIBRARY DESTINATION ${KESKADE_INSTALL_LIBDIR}
  PERMISSIONS ${data_permissions})
if(TARGET keskade-qt)
  install(TARGETS keskade-qt LIBRARY DESTINATION ${KESKADE_INSTALL_LIBDIR} PERMISSIONS ${data_permissions})
endif()

# The programs' manual pages, with the product's version.
foreach(program keskade-control keskade-reg)
  configure_file(${PROJECT_SOURCE_DIR}/tools/${program}.1.in ${PROJECT_BINARY_DIR}/${program}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    PERMISSIONS ${data_permissions})
endforeach()
