# WebAssembly with Debian's emscripten package: its own CMake platform file, found beside
# the emcc on the PATH, plus what its JavaScript tools need to run.
find_program(QRB_EMCC emcc)
if(NOT QRB_EMCC)
  message(FATAL_ERROR "emcc not found: the wasm build needs emscripten (bash scripts/install-deps.sh web)")
endif()
# Debian's emcc is a link to a wrapper in the emscripten folder.
file(REAL_PATH "${QRB_EMCC}" qrb_emcc_real)
get_filename_component(EMSCRIPTEN_ROOT_PATH "${qrb_emcc_real}" DIRECTORY)
if(NOT EXISTS "${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "no Emscripten.cmake under ${EMSCRIPTEN_ROOT_PATH}: is ${QRB_EMCC} Debian's emscripten?")
endif()
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")

# emcc runs its JavaScript optimiser with the first node on the PATH, which finds the
# modules it needs (acorn) only in Debian's node module folder, next to emscripten's. A
# node that is not Debian's does not look there: name the folder for the configure checks
# and, through launchers, for every compile and link.
get_filename_component(qrb_node_modules "${EMSCRIPTEN_ROOT_PATH}/../nodejs" ABSOLUTE)
if(EXISTS "${qrb_node_modules}/acorn")
  set(ENV{NODE_PATH} "${qrb_node_modules}")
  set(qrb_node_env "${CMAKE_COMMAND}" -E env "NODE_PATH=${qrb_node_modules}")
  set(CMAKE_C_COMPILER_LAUNCHER ${qrb_node_env})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${qrb_node_env})
  set(CMAKE_C_LINKER_LAUNCHER ${qrb_node_env})
  set(CMAKE_CXX_LINKER_LAUNCHER ${qrb_node_env})
endif()
