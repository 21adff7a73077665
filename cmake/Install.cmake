# What `cmake --install` puts under the prefix:
#   bin/tolva-app, bin/tolva          links into lib/tolva, so that both are on the PATH
#   lib/tolva/                        the app and its helpers side by side, as in the build tree
#   lib/tolva/lib/                    the libraries Debian lacks (OpenVINO, llama.cpp), found through $ORIGIN
#   share/tolva/                      the voice detector's network (found from lib/tolva as ../../share/tolva)
#   share/applications, share/icons   the desktop entry and the icon
#   share/man/man1/                   the manual pages of tolva-app and tolva
#   share/doc/tolva/                  the copyright file and the licences of the bundled libraries
# The speech model is not installed: the welcome window fetches and prepares it on first use.

set(TOLVA_PROGRAMS tolva-app tolva tolva-shape tolva-recognize)
set(TOLVA_PRIVATE_DIR lib/tolva)
set(TOLVA_PRIVATE_LIB_DIR ${TOLVA_PRIVATE_DIR}/lib)

foreach(program ${TOLVA_PROGRAMS} tolva-dev tolva-gallery)
  tolva_sanitized(${program})
endforeach()

# `cmake --build build --target tolva-programs` builds what is installed, and nothing else.
add_custom_target(tolva-programs DEPENDS ${TOLVA_PROGRAMS})

# The licences come with the libraries into the dependency cache; a cache filled before it kept them lacks some.
# Building goes on without them, but nothing is installed until scripts/install-deps has brought them.
file(GLOB TOLVA_OPENVINO_LICENSES "${TOLVA_DEPS_DIR}/openvino/openvino-*.dist-info/licenses/LICENSE"
     "${TOLVA_DEPS_DIR}/openvino/openvino-*.dist-info/licenses/licensing/*.txt")
file(GLOB TOLVA_VAD_LICENSE "${TOLVA_DEPS_DIR}/silero-vad/silero_vad-*.dist-info/licenses/LICENSE")
file(GLOB TOLVA_LLAMA_LICENSE "${TOLVA_DEPS_DIR}/llama/LICENSE-llama.cpp")
if(NOT TOLVA_OPENVINO_LICENSES OR NOT TOLVA_VAD_LICENSE OR NOT TOLVA_LLAMA_LICENSE)
  install(CODE "message(FATAL_ERROR \"The licences of the bundled libraries are missing: run scripts/install-deps\")")
  return()
endif()

set_target_properties(${TOLVA_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/lib")
install(TARGETS ${TOLVA_PROGRAMS} RUNTIME DESTINATION ${TOLVA_PRIVATE_DIR})

# One file for each library, by the name the linker records (its SONAME); the unversioned names are for linking,
# and the rest of each wheel is not used. The patterns follow the versions that scripts/deps pins.
function(tolva_bundled_lib dir pattern)
  file(GLOB found "${dir}/${pattern}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one ${pattern} in ${dir}, found ${count}: run scripts/install-deps")
  endif()
  install(FILES ${found} DESTINATION ${TOLVA_PRIVATE_LIB_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# The runtime, its processor plugin, the readers of our networks (IR) and of the voice detector (ONNX), and the
# threading library with the allocator and topology helpers it loads when they are present.
set(TOLVA_OPENVINO_LIB_DIR "${TOLVA_DEPS_DIR}/openvino/openvino/libs")
foreach(pattern libopenvino.so.[0-9]* libopenvino_intel_cpu_plugin.so libopenvino_ir_frontend.so.[0-9]*
                libopenvino_onnx_frontend.so.[0-9]* libtbb.so.[0-9]* libtbbmalloc.so.[0-9]* libtbbbind_2_5.so.[0-9]*
                libhwloc.so.[0-9]*)
  tolva_bundled_lib(${TOLVA_OPENVINO_LIB_DIR} ${pattern})
endforeach()
# The shaping helper's model runner: llama.cpp and the ggml libraries under it.
foreach(pattern libllama.so.[0-9] libggml.so.[0-9] libggml-base.so.[0-9] libggml-cpu.so.[0-9])
  tolva_bundled_lib(${TOLVA_SHAPE_RPATH} ${pattern})
endforeach()

# What the program reads beside itself, which the build tree keeps in the same place.
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/tolva/ DESTINATION share/tolva)

# Relative links, made once in the build tree and installed as links.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
foreach(program tolva-app tolva)
  file(CREATE_LINK ../${TOLVA_PRIVATE_DIR}/${program} ${CMAKE_BINARY_DIR}/packaging/bin/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/bin/${program} DESTINATION bin)
endforeach()

install(FILES packaging/app.tolva.Tolva.desktop DESTINATION share/applications)
install(FILES packaging/app.tolva.Tolva.svg DESTINATION share/icons/hicolor/scalable/apps)

# The manual pages, compressed as Debian keeps them; editing one configures again.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/man)
foreach(page tolva-app.1 tolva.1)
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz DESTINATION share/man/man1)
endforeach()

install(FILES packaging/copyright DESTINATION share/doc/tolva)
install(FILES ${TOLVA_OPENVINO_LICENSES} DESTINATION share/doc/tolva/licenses/openvino)
install(FILES ${TOLVA_LLAMA_LICENSE} DESTINATION share/doc/tolva/licenses/llama.cpp RENAME LICENSE)
install(FILES ${TOLVA_VAD_LICENSE} DESTINATION share/doc/tolva/licenses/silero-vad)
