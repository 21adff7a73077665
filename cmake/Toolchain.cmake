# Compile time is scarce: cache objects, link with a fast linker, and keep warnings strict.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
else()
  find_program(LLD_PROGRAM ld.lld)
  if(LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Qt's keywords clash with ordinary names ("forever", "signals"): use Q_SIGNALS and Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(TOLVA_WERROR)
  add_compile_options(-Werror)
endif()

# Fuzzing instruments every library for coverage; only the fuzz targets link libFuzzer's driver.
if(TOLVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

if(TOLVA_SANITIZE)
  add_compile_options(-fsanitize=${TOLVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLVA_SANITIZE})
endif()

# How many times slower than the ordinary build a sanitized one runs: the tests stretch their time-outs by it.
if(TOLVA_SANITIZE MATCHES "thread")
  set(TOLVA_SLOWNESS 10)
elseif(TOLVA_SANITIZE)
  set(TOLVA_SLOWNESS 3)
else()
  set(TOLVA_SLOWNESS 1)
endif()
