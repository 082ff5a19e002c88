# tolva_link_runtime_statically(<target>): the program links ICU and the C++ runtime into itself.
#
# `tolva` starts anew for every question an agent asks. Before its main runs, the dynamic loader
# relocates ICU's and the C++ library's shared objects, which on virtual machines (where each page
# written for the first time costs a fault of about 10 µs) took 20–30 ms of a 40–60 ms command.
# Linked in, only the code the program uses comes along and needs no symbol lookups.
#
# ICU is chosen per program: PkgConfig::ICU links its static archives into targets whose
# TOLVA_STATIC_ICU property is on, its shared objects into every other (the tests, the window).
# Sanitized and fuzzing builds, and systems without the archives, keep the shared objects.
function(tolva_link_runtime_statically target)
  if(TOLVA_SANITIZE OR TOLVA_FUZZ)
    return()
  endif()
  set(archives)
  foreach(name icui18n icuuc icudata)
    find_library(TOLVA_STATIC_${name} NAMES lib${name}.a HINTS ${ICU_LIBRARY_DIRS})
    if(NOT TOLVA_STATIC_${name})
      return()
    endif()
    list(APPEND archives "${TOLVA_STATIC_${name}}")
  endforeach()
  get_target_property(shared PkgConfig::ICU INTERFACE_LINK_LIBRARIES)
  if(NOT shared MATCHES "TOLVA_STATIC_ICU")
    set(chosen)
    set(wanted "$<BOOL:$<TARGET_PROPERTY:TOLVA_STATIC_ICU>>")
    foreach(library IN LISTS shared)
      list(APPEND chosen "$<$<NOT:${wanted}>:${library}>")
    endforeach()
    foreach(library IN LISTS archives ITEMS ${CMAKE_DL_LIBS} m)
      list(APPEND chosen "$<${wanted}:${library}>")
    endforeach()
    set_target_properties(PkgConfig::ICU PROPERTIES INTERFACE_LINK_LIBRARIES "${chosen}")
  endif()
  set_target_properties(${target} PROPERTIES TOLVA_STATIC_ICU ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
