# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, so that std::thread and std::mutex are there).
#
# Libraries built for the target outside /usr/x86_64-w64-mingw32 (scripts/windows puts them in its
# cache) are named in KRONVEL_MINGW_PREFIXES, a list of install prefixes: they are searched as
# further roots, and their pkg-config files are the only ones pkg-config sees.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLET}-windres)

# Passed on to the small projects CMake builds to test the compiler.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KRONVEL_MINGW_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET} ${KRONVEL_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(kv_pc_dirs /usr/${KV_MINGW_TRIPLET}/lib/pkgconfig)
foreach(prefix IN LISTS KRONVEL_MINGW_PREFIXES)
    list(PREPEND kv_pc_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" kv_pc_dirs "${kv_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${kv_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
unset(kv_pc_dirs)
