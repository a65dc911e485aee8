# Shared build conventions: warnings, precompiled headers, unity batches, and helpers that every
# folder uses. Targets made through pemmo_library, pemmo_test or pemmo_apply_conventions get all of
# them.

set(PEMMO_ROOT "${CMAKE_SOURCE_DIR}")

# Unity batches: a target's .cpp files are compiled a few at a time as one translation unit, which
# parses the shared headers once per batch instead of once per file. File-local names (anonymous
# namespaces, statics) must therefore be unique within a target. A file that cannot join says why
# next to  set_source_files_properties(File.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
option(PEMMO_UNITY "Compile each target's sources in unity batches" ON)
# 16 measured cheapest short of whole targets (foundation, capture, devservice and two test
# programs, 2 cores, no ccache: 4 files 250 CPU-s, 8: 160, 16: 145, whole targets: 123); whole
# targets would recompile a whole library for one touched file and leave one core idle on the
# largest ones.
set(PEMMO_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

option(PEMMO_PCH "Use the precompiled headers" ON)

# moc with only the project's include paths (cmake/moc.sh.in says why); off gives moc every path.
option(PEMMO_MOC_OWN_INCLUDES "Run moc with only the project's include paths" ON)
if(PEMMO_MOC_OWN_INCLUDES)
  get_target_property(PEMMO_MOC_REAL Qt6::moc LOCATION)
  configure_file("${PEMMO_ROOT}/cmake/moc.sh.in" "${CMAKE_BINARY_DIR}/pemmo-moc" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# Two precompiled headers: one for application code, one for tests (adds GoogleTest and what most
# tests include). Each is built once and reused by every target of its kind.
function(pemmo_add_pch name header)
  string(REPLACE ".h" ".cpp" holder "${header}")
  add_library(${name} STATIC "${PEMMO_ROOT}/cmake/${holder}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PUBLIC Qt6::Core QCoro6::Core ${ARGN})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY)
  target_compile_options(${name} PUBLIC -Wall -Wextra -fcoroutines)
  if(PEMMO_PCH)
    target_precompile_headers(${name} PRIVATE "${PEMMO_ROOT}/cmake/${header}")
  endif()
endfunction()
pemmo_add_pch(pemmo_pch pch.h)
if(PEMMO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pemmo_add_pch(pemmo_pch_tests pch_tests.h GTest::gtest)
endif()

function(pemmo_apply_conventions target)
  set(pch pemmo_pch)
  if(TARGET pemmo_pch_tests AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PEMMO_ROOT}/tests(/|$)")
    set(pch pemmo_pch_tests)
  endif()
  if(PEMMO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
  target_include_directories(${target} PUBLIC "${PEMMO_ROOT}/PemmoMac")
  target_link_libraries(${target} PUBLIC ${pch})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${PEMMO_UNITY} UNITY_BUILD_BATCH_SIZE ${PEMMO_UNITY_BATCH_SIZE})
  if(PEMMO_UNITY)
    # In a batch GCC sees the included .cpp files as headers and warns about every coroutine frame
    # that holds a file-local type; the warning means nothing for a batch of whole sources.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    if(PEMMO_MOC_OWN_INCLUDES)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${CMAKE_BINARY_DIR}/pemmo-moc")
    endif()
    pemmo_batch_moc_output(${target})
  endif()
endfunction()

# AUTOMOC collects a target's moc output in one generated file that CMake compiles on its own, never
# in a unity batch: it then parses again, without the precompiled header, every header of the
# target that declares a QObject (up to 15 s for the larger libraries, a tenth of a clean build in
# all). In a unity build the target gets a small source of its own that includes that file, so the
# moc output joins the target's last batch, where those headers are already parsed; the generated
# file itself is only included, not compiled.
function(pemmo_batch_moc_output target)
  set(collected "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp")
  if(NOT PEMMO_UNITY)
    # The generated file is often empty; it needs no precompiled header.
    set_source_files_properties("${collected}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    return()
  endif()
  set(holder "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc_batch.cpp")
  file(CONFIGURE OUTPUT "${holder}" CONTENT "// Generated: the moc output of ${target}, compiled in its last unity batch.\n#include \"${collected}\"\n")
  # Added once the folder is read to its end, so that it comes after every source the folder
  # gives the target: the batches of those keep their make-up, and the moc output comes last.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL target_sources [[${target}]] PRIVATE [[${holder}]])")
  set_source_files_properties("${holder}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  set_source_files_properties("${collected}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# pemmo_library(NAME SOURCES ... DEPS ...): one static library per folder; DEPS lists exactly what it may use.
# A module of the application: a shared library the program does not link but loads on first use,
# so that what the module's own libraries cost comes only with what needs them. It links nothing
# of the application (only plain and Qt values cross). `FOR` is the library that loads it, which
# gets it built; `LOADER`, that library's source that finds it where the build put it, through the
# definition `DEFINE` (its path). `AUTOMOC` for a module with objects of its own.
function(pemmo_module name)
  cmake_parse_arguments(ARG "AUTOMOC" "FOR;LOADER;DEFINE" "SOURCES;LINK" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PEMMO_ROOT}/PemmoMac")
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/PemmoMac/app")
  if(NOT ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  add_dependencies(${ARG_FOR} ${name})
  set_property(SOURCE ${ARG_LOADER} APPEND PROPERTY COMPILE_DEFINITIONS "${ARG_DEFINE}=\"$<TARGET_FILE:${name}>\"")
endfunction()

function(pemmo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  pemmo_apply_conventions(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Deadlines in tests are safety nets; PEMMO_TEST_TIME_SCALE (scripts/test passes the variable of
# that name) multiplies every one of them: the test programs read it from their environment, and
# the time-outs ctest gives the programs grow with it (by the scale rounded up).
set(PEMMO_TEST_TIME_SCALE "1" CACHE STRING "Multiplies every deadline of the tests")
if(NOT PEMMO_TEST_TIME_SCALE MATCHES "^[0-9]*[.]?[0-9]+$" OR PEMMO_TEST_TIME_SCALE MATCHES "^[0.]+$")
  message(FATAL_ERROR "PEMMO_TEST_TIME_SCALE must be a positive number, not '${PEMMO_TEST_TIME_SCALE}'")
endif()
string(REGEX REPLACE "[.].*$" "" PEMMO_TEST_TIME_FACTOR "${PEMMO_TEST_TIME_SCALE}")
if(PEMMO_TEST_TIME_FACTOR STREQUAL "")
  set(PEMMO_TEST_TIME_FACTOR 0)
endif()
if(PEMMO_TEST_TIME_SCALE MATCHES "[.][0-9]*[1-9]")
  math(EXPR PEMMO_TEST_TIME_FACTOR "${PEMMO_TEST_TIME_FACTOR} + 1")
endif()
if(PEMMO_TEST_TIME_FACTOR LESS 1)
  set(PEMMO_TEST_TIME_FACTOR 1)
endif()

# Applies the scale to every test of the calling folder once it is read to its end: each TIMEOUT
# grows, and the tests see the scale. pemmo_test asks for it; a folder with tests of its own
# (add_test) and no pemmo_test calls it itself.
function(pemmo_scale_test_timeouts)
  get_property(asked DIRECTORY PROPERTY PEMMO_TIMEOUTS_SCALED)
  if(NOT asked)
    set_property(DIRECTORY PROPERTY PEMMO_TIMEOUTS_SCALED ON)
    cmake_language(DEFER CALL pemmo_scale_folder_test_timeouts)
  endif()
endfunction()
function(pemmo_scale_folder_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT seconds)
    if(seconds)
      math(EXPR seconds "${seconds} * ${PEMMO_TEST_TIME_FACTOR}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
    endif()
    if(NOT PEMMO_TEST_TIME_SCALE STREQUAL "1")
      set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "PEMMO_TEST_TIME_SCALE=set:${PEMMO_TEST_TIME_SCALE}")
    endif()
  endforeach()
endfunction()

# pemmo_test(NAME SOURCES ... DEPS ... LABELS ...): one test executable per folder of tests/.
# Labels say what the test needs: unit, x11, audio, dbus.
# A test that plays tones through the test sound server (tests/capture/audio/AudioTestSupport):
# the simple API's headers and libraries, and the tone helper program it names. Not the library's
# pkg-config flags: they carry -D_REENTRANT, which glibc no longer reads and which would turn the
# shared precompiled header off for the whole target.
function(pemmo_test_plays_tones target)
  pkg_check_modules(PEMMO_PULSE_SIMPLE QUIET REQUIRED libpulse-simple)
  target_include_directories(${target} PRIVATE ${PEMMO_PULSE_SIMPLE_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${PEMMO_PULSE_SIMPLE_LINK_LIBRARIES})
  target_compile_definitions(${target} PRIVATE PEMMO_TONE_HELPER="$<TARGET_FILE:pemmo-test-tone>")
  add_dependencies(${target} pemmo-test-tone)
endfunction()

# pemmo_test_pin_locale(NAME [UTC]): the test program runs in US English (and in UTC with UTC)
# however it is started; for tests whose dates, times and numbers follow the system's.
function(pemmo_test_pin_locale name)
  cmake_parse_arguments(ARG "UTC" "" "" ${ARGN})
  target_sources(${name} PRIVATE "${PEMMO_ROOT}/tests/support/PinnedLocale.cpp")
  set_source_files_properties("${PEMMO_ROOT}/tests/support/PinnedLocale.cpp" TARGET_DIRECTORY ${name}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(environment "LC_ALL=en_US.UTF-8" "LANG=en_US.UTF-8")
  if(ARG_UTC)
    target_compile_definitions(${name} PRIVATE PEMMO_TEST_PIN_UTC=1)
    list(APPEND environment "TZ=UTC")
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${environment})
endfunction()

# pemmo_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [WAYLAND] [RUN_WITH command...]):
# WAYLAND runs the program on a headless Wayland compositor of its own (scripts/wayland-session);
# RUN_WITH runs it through a command (`dbus-run-session --`: a session bus of its own), inside
# that compositor's session with WAYLAND.
function(pemmo_test name)
  cmake_parse_arguments(ARG "WAYLAND" "TIMEOUT" "SOURCES;DEPS;LABELS;RUN_WITH" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pemmo_apply_conventions(${name})
  target_link_libraries(${name} PRIVATE pemmo_test_support ${ARG_DEPS})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_WAYLAND)
    add_test(NAME ${name} COMMAND "${PEMMO_ROOT}/scripts/wayland-session" ${ARG_RUN_WITH} $<TARGET_FILE:${name}>)
  elseif(ARG_RUN_WITH)
    add_test(NAME ${name} COMMAND ${ARG_RUN_WITH} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  pemmo_scale_test_timeouts()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PEMMO_SOURCE_DIR=${PEMMO_ROOT};PEMMO_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # The tests on the display share one X server: window managers, the compositor selection,
  # typed keys and window lists of one would reach the others, so they take turns.
  # Likewise the tests on the one sound server: some load and unload devices on it, which moves
  # the default devices under another test's capture.
  set(locks)
  if("x11" IN_LIST ARG_LABELS)
    list(APPEND locks x11_display)
  endif()
  if("audio" IN_LIST ARG_LABELS)
    list(APPEND locks sound_server)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
