# Brings the WebAssembly build up to date, configuring it from the wasm preset the first
# time.   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P build_wasm.cmake
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset wasm -B ${BUILD_DIR}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring the wasm build failed (emscripten missing? bash scripts/install-deps.sh web)")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel 4 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the viewer in ${BUILD_DIR} failed")
endif()
