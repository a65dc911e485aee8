# Check: the configuration the tests are built and run in. Compile time is what it optimises for:
# GCC's defaults (no optimisation, no debug information), which compile fastest, and assertions on
# (no NDEBUG; Q_ASSERT on through pemmo_qt_assertions below). A failing test still names its file
# and line, and a crash its functions; a build for a debugger is RelWithDebInfo or Debug. (CMake
# makes these entries empty before this file runs, so a value here would only ever be a default
# nobody gets: the empty flags are stated, not implied.) Release is the optimised build of
# scripts/run and scripts/bench.
set(CMAKE_C_FLAGS_CHECK "" CACHE STRING "C flags of the Check build type")
set(CMAKE_CXX_FLAGS_CHECK "" CACHE STRING "C++ flags of the Check build type")
foreach(kind EXE SHARED MODULE STATIC)
  set(CMAKE_${kind}_LINKER_FLAGS_CHECK "" CACHE STRING "Linker flags of the Check build type")
endforeach()
mark_as_advanced(CMAKE_C_FLAGS_CHECK CMAKE_CXX_FLAGS_CHECK CMAKE_EXE_LINKER_FLAGS_CHECK
  CMAKE_SHARED_LINKER_FLAGS_CHECK CMAKE_MODULE_LINKER_FLAGS_CHECK CMAKE_STATIC_LINKER_FLAGS_CHECK)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Check CACHE STRING "Check, Release, RelWithDebInfo or Debug" FORCE)
endif()
set_property(CACHE CMAKE_BUILD_TYPE PROPERTY STRINGS Check Release RelWithDebInfo Debug)

# Qt turns Q_ASSERT off in every configuration but Debug; the Check build keeps it on too.
macro(pemmo_qt_assertions)
  get_target_property(_pemmo_qt_defs Qt6::Core INTERFACE_COMPILE_DEFINITIONS)
  if(_pemmo_qt_defs)
    string(REPLACE "$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG" "$<NOT:$<CONFIG:Debug,Check>>:QT_NO_DEBUG"
      _pemmo_qt_defs "${_pemmo_qt_defs}")
    set_target_properties(Qt6::Core PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_pemmo_qt_defs}")
  endif()
endmacro()
