# tolva_install_desktop_entry(<program> <folder>): installs the program's desktop entry and icon,
# so that the desktop's application menu starts it: <folder>/<program>.desktop.in as
# share/applications/<program>.desktop, and <folder>/<program>.svg as share/icons/hicolor/scalable/
# apps/<program>.svg, which the entry's Icon names. The entry, its icon, the window's desktop file
# name and its window class all bear the program's name: by it the desktop matches the running
# window to its entry.
#
# The entry's Exec is the installed program's absolute path, written when installing, since
# `cmake --install --prefix` may name another prefix than the configured one: the session that
# runs the menu need not have the bin folder on its PATH (a fresh ~/.local/bin joins it only at the
# next login, a prefix of one's own seldom at all).
function(tolva_install_desktop_entry program folder)
  install(FILES "${folder}/${program}.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(CODE "
    set(TOLVA_ENTRY_TEMPLATE [[${folder}/${program}.desktop.in]])
    set(TOLVA_ENTRY_WORK_FOLDER [[${CMAKE_CURRENT_BINARY_DIR}/desktop-entries]])
    set(TOLVA_ENTRY_PROGRAM [[${CMAKE_INSTALL_BINDIR}/${program}]])
    set(TOLVA_ENTRY_DESTINATION [[${CMAKE_INSTALL_DATADIR}/applications]])
    include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteDesktopEntry.cmake]])")
endfunction()
