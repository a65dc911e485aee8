# Shared build conventions: warnings, the one precompiled header, and helpers that every folder uses.

set(PEMMO_ROOT "${CMAKE_SOURCE_DIR}")

# One precompiled header for the Qt and standard headers; every library and test reuses it.
add_library(pemmo_pch STATIC "${PEMMO_ROOT}/cmake/pch.cpp")
target_link_libraries(pemmo_pch PUBLIC Qt6::Core Qt6::Network QCoro6::Core)
target_compile_definitions(pemmo_pch PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY)
target_compile_options(pemmo_pch PUBLIC -Wall -Wextra -fcoroutines)
target_precompile_headers(pemmo_pch PRIVATE "${PEMMO_ROOT}/cmake/pch.h")

function(pemmo_apply_conventions target)
  target_precompile_headers(${target} REUSE_FROM pemmo_pch)
  target_include_directories(${target} PUBLIC "${PEMMO_ROOT}/PemmoMac")
  target_link_libraries(${target} PUBLIC pemmo_pch)
endfunction()

# pemmo_library(NAME SOURCES ... DEPS ...): one static library per folder; DEPS lists exactly what it may use.
function(pemmo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  pemmo_apply_conventions(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# pemmo_test(NAME SOURCES ... DEPS ... LABELS ...): one test executable per folder of tests/.
# Labels say what the test needs: unit, x11, audio, dbus.
function(pemmo_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pemmo_apply_conventions(${name})
  target_link_libraries(${name} PRIVATE pemmo_test_support ${ARG_DEPS})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PEMMO_SOURCE_DIR=${PEMMO_ROOT};PEMMO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
