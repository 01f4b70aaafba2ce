include(GNUInstallDirs)

# meridune_install_program(target)
# Installs the program, its desktop entry (which declares the vexa: URL scheme, so the desktop
# hands such URLs to it), the session bus's activation file (so a system action started while
# Meridune is not running starts it) and the product icon.
function(meridune_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(resources "${PROJECT_SOURCE_DIR}/Vexa/Resources")
  set(entry "${CMAKE_CURRENT_BINARY_DIR}/vaz.uvarudorerur.vexa.desktop")
  set(activation "${CMAKE_CURRENT_BINARY_DIR}/vaz.uvarudorerur.vexa.service")
  # The entry names the program by its installed path, worked out while installing, so that a
  # prefix given to cmake --install counts and the desktop finds the program without PATH.
  install(CODE "
    set(MERIDUNE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
    configure_file(\"${resources}/vaz.uvarudorerur.vexa.desktop.in\" \"${entry}\" @ONLY)
    configure_file(\"${resources}/vaz.uvarudorerur.vexa.service.in\" \"${activation}\" @ONLY)
  ")
  install(FILES "${entry}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${activation}" DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
  install(FILES "${resources}/vaz.uvarudorerur.vexa.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # Lets the desktop find the URL scheme's handler at once; harmless where the tool is missing.
  install(CODE "execute_process(COMMAND update-desktop-database -q \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE ignored)")
endfunction()
