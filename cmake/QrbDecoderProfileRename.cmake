# The training objects' profile files (RAW) copied to USE under the names the library's
# objects look for: GCC names each file after its object's path, and the two differ only
# in the target's folder.
file(GLOB counts RELATIVE ${RAW} ${RAW}/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "The training run left no profile in ${RAW}")
endif()
file(MAKE_DIRECTORY ${USE})
foreach(name ${counts})
  string(REGEX REPLACE "_training\\.dir#" ".dir#" renamed ${name})
  file(COPY_FILE ${RAW}/${name} ${USE}/${renamed})
endforeach()
