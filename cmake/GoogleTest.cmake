# GoogleTest is built from Debian's sources with the project's own compiler and
# flags, so the same tests build natively, under sanitizers and with mingw-w64.
set(QUARV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${QUARV_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found at ${QUARV_GTEST_SOURCE}; run scripts/setup.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
# GoogleTest's own sources are not held to our warning flags.
set(_quarv_saved_options "${CMAKE_CXX_FLAGS}")
add_subdirectory(${QUARV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(t gtest gtest_main)
    set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS "")
    target_compile_options(${t} PRIVATE -w)
endforeach()
include(GoogleTest)
# Every Windows test program links gtest_main, and ends only once each of its
# threads has started (tests/wine_thread_starts.cpp, compiled with the
# program's own flags): 32-bit Wine can crash ending a process mid-start.
if(WIN32)
    target_sources(gtest_main INTERFACE ${PROJECT_SOURCE_DIR}/tests/wine_thread_starts.cpp)
endif()
