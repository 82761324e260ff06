# What the two mingw-w64 toolchain files share. They set CMAKE_SYSTEM_PROCESSOR,
# QUARV_MINGW_TRIPLE and QUARV_WINE_ARCH, then include this file.
# Debian's "-posix" compilers are used (the win32 thread model lacks std::mutex
# and std::thread, which GoogleTest needs). Programs are linked statically
# against the C and C++ runtimes and winpthread, so quarv.ax and the test
# programs need nothing but system DLLs. Windows test programs run under Wine
# through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUARV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(_quarv_static_link "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_quarv_static_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_quarv_static_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_quarv_static_link}")

# Test programs run under Wine, in a prefix of the build tree's own. Each
# one marks its start and its end (tests/wine_run_marks.cpp), so wine-run can
# start again, up to three times, a program that Wine failed to start, and
# only that.
set(QUARV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --prefix ${QUARV_WINEPREFIX} --arch ${QUARV_WINE_ARCH}
    --start-retries 3)
# Listing a test program's tests starts Wine too: allow it more than CMake's
# default of 5 s on a busy machine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_TIMEOUT 60)
# Tests are listed when CTest runs, not when they are built: building needs
# no Wine, and the listing runs with the test tier's display and wineserver.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
