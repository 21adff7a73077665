# Writes the header that gives this build its number, run by every build (see src/base/CMakeLists.txt).
#   cmake -DSOURCE=<tree> -DOUTPUT=<header> [-DBUILD_NUMBER=<number>] -P BuildNumber.cmake
# The number is the one the builder gave (a package built from a tarball), else the count of commits behind the
# checked-out one, which grows with every change to the tree, else the day of the build. The header is rewritten
# only when the number changes, so that nothing is compiled again for an unchanged one.
if(NOT BUILD_NUMBER)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-list --count HEAD
                    OUTPUT_VARIABLE BUILD_NUMBER OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(BUILD_NUMBER "")
    endif()
  endif()
endif()
if(NOT BUILD_NUMBER)
  string(TIMESTAMP BUILD_NUMBER "%Y%m%d" UTC)
endif()
set(text "#pragma once\n#define TOLVA_BUILD \"${BUILD_NUMBER}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
