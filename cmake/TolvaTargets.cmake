# tolva_library(NAME folder SOURCES ... DEPS ...): one static library per source folder.
# A folder links only the folders above it in the layout; DEPS says which.
function(tolva_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tolva_sanitized(TARGET): an executable built with a sanitizer takes the dlopen that lets the recogniser's
# libraries load under it (src/base/SanitizerDlopen.cpp) and, under the thread sanitizer, the clone that keeps a
# started program from blinding it (src/base/SanitizerSpawn.cpp). Without a sanitizer it does nothing.
function(tolva_sanitized target)
  if(TOLVA_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/base/SanitizerDlopen.cpp)
    if(TOLVA_SANITIZE MATCHES "thread")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/base/SanitizerSpawn.cpp)
    endif()
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# tolva_test(NAME SOURCES ... DEPS ... [LABELS ...] [DESKTOP] [WIDGETS] [PROGRAM] [TIMEOUT SECONDS]
# [DESKTOP_OPTIONS ...]): a GoogleTest binary registered with CTest. DESKTOP tests run inside the test desktop, one
# at a time, started with the DESKTOP_OPTIONS of scripts/desktop. WIDGETS tests have a widget
# application, on Qt's offscreen platform unless they are DESKTOP tests too. PROGRAM tests build the whole program
# inside the test, on the test desktop, with the application its own main makes.
function(tolva_test name)
  cmake_parse_arguments(ARG "DESKTOP;WIDGETS;PROGRAM" "TIMEOUT" "SOURCES;DEPS;LABELS;DESKTOP_OPTIONS" ${ARGN})
  set(main tolva-test-main)
  if(ARG_PROGRAM)
    set(main tolva-test-program-main)
    set(ARG_DESKTOP TRUE)
  elseif(ARG_WIDGETS AND ARG_DESKTOP)
    set(main tolva-test-desktop-widget-main)
  elseif(ARG_WIDGETS)
    set(main tolva-test-widget-main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${main} tolva-test-support GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM tolva-test-pch)
  set(desktop)
  if(ARG_DESKTOP)
    set(desktop DESKTOP)
  endif()
  tolva_test_run(${name} ${desktop} TIMEOUT "${ARG_TIMEOUT}" LABELS ${ARG_LABELS}
                 DESKTOP_OPTIONS ${ARG_DESKTOP_OPTIONS})
endfunction()

# tolva_test_run(NAME [DESKTOP] [TIMEOUT SECONDS] [LABELS ...] [DESKTOP_OPTIONS ...]): registers the test binary NAME
# with CTest, as tolva_test does for each of its binaries. The time-out (120 s unless given) is stretched to the
# build's pace.
function(tolva_test_run name)
  cmake_parse_arguments(ARG "DESKTOP" "TIMEOUT" "LABELS;DESKTOP_OPTIONS" ${ARGN})
  tolva_sanitized(${name})
  target_compile_definitions(${name} PRIVATE TOLVA_SLOWNESS=${TOLVA_SLOWNESS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${TOLVA_SLOWNESS}")
  set(environment "TOLVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  # Under the thread sanitizer: the suppressions for libraries built without it, and no death after a fork, since
  # Qt starts a test's helper programs by fork and exec from a threaded process. The C library's calls that such
  # libraries make themselves (their allocations, copies and frees) are not watched: Qt's pool and raster engine,
  # its network and X11 threads, GLib and the runtimes hand their own memory over under locks of their own that
  # the sanitizer cannot see, in code without symbols that a suppression could name. Every access of our own code
  # is still watched.
  if(TOLVA_SANITIZE MATCHES "thread")
    list(APPEND environment
         "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:die_after_fork=0:ignore_noninstrumented_modules=1")
  endif()
  if(ARG_DESKTOP)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/desktop --lock ${ARG_DESKTOP_OPTIONS} -- $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "desktop;${ARG_LABELS}" RUN_SERIAL TRUE
                         TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "unit;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${environment}")
  endif()
endfunction()

# The shared cache where scripts/deps puts the libraries and test models Debian lacks, once for all checkouts.
set(TOLVA_DEPS_DIR "$ENV{TOLVA_DEPS_DIR}" CACHE PATH "Where scripts/deps puts the libraries Debian lacks")
if(NOT TOLVA_DEPS_DIR)
  if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(TOLVA_DEPS_DIR "$ENV{XDG_CACHE_HOME}/tolva-deps")
  else()
    set(TOLVA_DEPS_DIR "$ENV{HOME}/.cache/tolva-deps")
  endif()
endif()
