# The decoder compiled with a profile of its own work (GCC's profile-guided optimisation),
# for native release builds: the core and the API are compiled a second time with
# instrumentation, a training program encodes the repository's pages and decodes them,
# and the library's core and API are compiled with the counts that run leaves. Included
# from src/CMakeLists.txt once the core, the encoder and the API are defined. With another
# compiler, in a cross build or another build type they are compiled without a profile.

set(QRB_DECODER_PROFILE_PAGES ${PROJECT_SOURCE_DIR}/testdata/pages)
set(QRB_DECODER_PROFILE_TRAINING ${PROJECT_SOURCE_DIR}/bench/decode/decoder_training.cpp)
if(NOT QRB_DECODER_PROFILE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CROSSCOMPILING
   OR NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR QRB_SANITIZE
   OR NOT EXISTS ${QRB_DECODER_PROFILE_PAGES} OR NOT EXISTS ${QRB_DECODER_PROFILE_TRAINING})
  return()
endif()
find_package(ZLIB)
if(NOT ZLIB_FOUND)
  message(STATUS "The decoder is built without a profile: zlib, which the training pages need, is missing")
  return()
endif()
message(STATUS "The decoder is built with a profile of decoding ${QRB_DECODER_PROFILE_PAGES}")

set(profile_dir ${PROJECT_BINARY_DIR}/decoder-profile)
# The decoder's objects: the core, and the API that hands it the file and takes its rows.
set(profiled qrb_core qrb_api)

# Each compiled a second time with instrumentation. The counts land in raw/, one file per
# object, named after the object's path.
foreach(target ${profiled})
  get_target_property(sources ${target} SOURCES)
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  add_library(${target}_training OBJECT ${sources})
  target_include_directories(${target}_training PRIVATE ${includes})
  target_link_libraries(${target}_training PRIVATE qrb_warnings)
  set_target_properties(${target}_training PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target}_training PRIVATE -fprofile-generate=${profile_dir}/raw -fprofile-update=single)
endforeach()

set(bench_decode ${PROJECT_SOURCE_DIR}/bench/decode)
add_executable(qrb_decoder_training ${QRB_DECODER_PROFILE_TRAINING} ${bench_decode}/page_set.cpp
  ${bench_decode}/qrb_codec.cpp
  $<TARGET_OBJECTS:qrb_core_training> $<TARGET_OBJECTS:qrb_api_training> $<TARGET_OBJECTS:qrb_encoder>)
target_include_directories(qrb_decoder_training PRIVATE ${bench_decode} ${PROJECT_SOURCE_DIR}/include
  ${QRB_GENERATED_INCLUDE_DIR})
target_link_libraries(qrb_decoder_training PRIVATE ZLIB::ZLIB qrb_warnings)
target_link_options(qrb_decoder_training PRIVATE -fprofile-generate)

# The run, and its files renamed for the library's objects: the same paths without
# "_training" in the target's folder.
add_custom_command(OUTPUT ${profile_dir}/profile.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${profile_dir}/raw ${profile_dir}/use
  COMMAND qrb_decoder_training ${QRB_DECODER_PROFILE_PAGES}
  COMMAND ${CMAKE_COMMAND} -DRAW=${profile_dir}/raw -DUSE=${profile_dir}/use
          -P ${PROJECT_SOURCE_DIR}/cmake/QrbDecoderProfileRename.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${profile_dir}/profile.stamp
  DEPENDS qrb_decoder_training
  COMMENT "Decoding the training pages for the decoder's profile"
  VERBATIM)
add_custom_target(qrb_decoder_profile DEPENDS ${profile_dir}/profile.stamp)
foreach(target ${profiled})
  add_dependencies(${target} qrb_decoder_profile)
  # What the training does not reach (damaged data, rows of many changes) is optimised as
  # without a profile, not for size; a profile that does not match its source (which only
  # flags given to one of the two compilations make) warns instead of failing the build.
  target_compile_options(${target} PRIVATE -fprofile-use=${profile_dir}/use -fprofile-partial-training
    -fprofile-correction -Wno-missing-profile -Wno-error=coverage-mismatch)
  # With a profile, GCC on x86 expands the memsets that clear and fill rows (their size
  # known only at run time) inline as `rep stos`, whose start-up outweighs a blank row's
  # whole decode: a blank page of 2,550 x 3,300 took 0.133 ms that way and 0.085 ms with
  # the C library's memset (qrb_decode_bench). They stay calls.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    target_compile_options(${target} PRIVATE -mmemset-strategy=libcall:-1:noalign)
  endif()
endforeach()
