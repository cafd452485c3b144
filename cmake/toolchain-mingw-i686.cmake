# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain (g++-mingw-w64-i686).
# The filter is a 32-bit DLL: the host records it reads hold 32-bit pointers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QRB_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QRB_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QRB_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${QRB_MINGW_TRIPLE}-windres)
# Builds the kernel import library from its module definition.
find_program(CMAKE_DLLTOOL NAMES ${QRB_MINGW_TRIPLE}-dlltool REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QRB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
