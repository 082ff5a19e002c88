# Run by the install step (tolva_install_desktop_entry in DesktopEntry.cmake): writes the entry
# TOLVA_ENTRY_TEMPLATE ("<name>.desktop.in") with the installed program TOLVA_ENTRY_PROGRAM as its
# Exec into TOLVA_ENTRY_WORK_FOLDER, and installs it from there into TOLVA_ENTRY_DESTINATION.
# Relative folders are below the prefix.
set(program "${TOLVA_ENTRY_PROGRAM}")
if(NOT IS_ABSOLUTE "${program}")
  set(program "${CMAKE_INSTALL_PREFIX}/${program}")
endif()
if(program MATCHES "[\r\n]")
  message(FATAL_ERROR "A desktop entry cannot start a program whose path holds a line break: ${program}")
endif()

# The format's quoting of an argument: one that holds a reserved character is put in double quotes,
# inside which " ` $ and \ are escaped with a backslash. The escapes of a string value come on top
# (each backslash doubled), and "%" starts a field code unless doubled.
set(TOLVA_ENTRY_EXEC "${program}")
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" TOLVA_ENTRY_EXEC "${TOLVA_ENTRY_EXEC}")
  set(TOLVA_ENTRY_EXEC "\"${TOLVA_ENTRY_EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" TOLVA_ENTRY_EXEC "${TOLVA_ENTRY_EXEC}")
string(REPLACE "%" "%%" TOLVA_ENTRY_EXEC "${TOLVA_ENTRY_EXEC}")

# A work folder for each prefix, removed afterwards: installs of one build into two prefixes at
# once (its tests) do not write the same file.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
get_filename_component(entry_name "${TOLVA_ENTRY_TEMPLATE}" NAME_WLE)
set(work_folder "${TOLVA_ENTRY_WORK_FOLDER}/${prefix_key}")
set(entry "${work_folder}/${entry_name}")
configure_file("${TOLVA_ENTRY_TEMPLATE}" "${entry}" @ONLY)
set(destination "${TOLVA_ENTRY_DESTINATION}")
if(NOT IS_ABSOLUTE "${destination}")
  set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${entry}")
file(REMOVE_RECURSE "${work_folder}")
