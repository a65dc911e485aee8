# ccache: the sloppiness that lets it cache compiles using the precompiled header is passed in the
# compiles' own environment (a setting made while configuring never reaches them), so the cache
# hits whatever the user's ccache configuration says.
option(PEMMO_CCACHE "Compile through ccache when it is installed" ON)
find_program(PEMMO_CCACHE_PROGRAM ccache)
if(PEMMO_CCACHE AND PEMMO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(PEMMO_CCACHE_LAUNCHER env
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    "${PEMMO_CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${PEMMO_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PEMMO_CCACHE_LAUNCHER})
endif()

# Linker: mold and lld both link a test program in about 1 CPU second (the default linker takes
# 5-6); mold finishes in about half lld's wall time, so it comes first, then lld, then the default.
# mold runs without forking so that its CPU time is counted with the build's (scripts/build-cost).
set(PEMMO_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE PEMMO_LINKER PROPERTY STRINGS auto mold lld default)
set(_pemmo_linker "")
if(PEMMO_LINKER STREQUAL "auto")
  foreach(candidate mold lld)
    find_program(_pemmo_linker_program NAMES ${candidate} ld.${candidate} NO_CACHE)
    if(_pemmo_linker_program)
      set(_pemmo_linker ${candidate})
      break()
    endif()
  endforeach()
elseif(NOT PEMMO_LINKER STREQUAL "default")
  set(_pemmo_linker ${PEMMO_LINKER})
endif()
if(_pemmo_linker STREQUAL "mold")
  add_link_options(-fuse-ld=mold -Wl,--no-fork)
elseif(_pemmo_linker)
  add_link_options(-fuse-ld=${_pemmo_linker})
endif()
# The compiler marks start-up code (static initialisers, main) and code it judges cold (error
# paths, the cold halves of split functions) by section name; the default linker gathers each kind
# in one place, mold and lld only when asked. Without it the program's three dozen initialisers
# and the cold code lie among the code in use, and every page the start-up touches stays resident:
# the program at rest held about half a megabyte more of its own code.
if(_pemmo_linker)
  add_link_options(-Wl,-z,keep-text-section-prefix)
endif()
