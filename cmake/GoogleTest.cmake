# GoogleTest is built from Debian's sources with the project's own compiler and
# flags, so the same tests build natively, under sanitizers and with mingw-w64.
set(QUARV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${QUARV_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found at ${QUARV_GTEST_SOURCE}; run scripts/setup.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QUARV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own sources are not held to our warning flags.
foreach(t gtest gtest_main)
    set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS "")
    set_property(TARGET ${t} PROPERTY COMPILE_WARNING_AS_ERROR OFF)
    target_compile_options(${t} PRIVATE -w)
endforeach()
# Every Windows test program links gtest_main, and each says first thing that
# it has started and, as main returns, with what status (tests/wine_start_mark.cpp
# and tests/wine_run_marks.cpp, compiled with the program's own flags):
# scripts/wine-run starts a program
# again only when Wine did not, and takes the program's own status when Wine
# crashes after main has returned. Each also ends only once all of its threads
# have started (tests/wine_thread_starts.cpp): 32-bit Wine can crash ending a
# process while one of its threads is still starting.
if(WIN32)
    target_sources(gtest_main INTERFACE ${PROJECT_SOURCE_DIR}/tests/wine_start_mark.cpp
                                        ${PROJECT_SOURCE_DIR}/tests/wine_run_marks.cpp
                                        ${PROJECT_SOURCE_DIR}/tests/wine_thread_starts.cpp)
    target_link_options(gtest_main INTERFACE -Wl,--wrap=main)
endif()
include(GoogleTest)
