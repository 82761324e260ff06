# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P build_win32_module.cmake: the
# 32-bit quarv.ax and filter mapper probe in BUILD_DIR, configured as the
# win32 preset configures it when it is not yet. At most four jobs: it runs
# inside another build.
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
                            -DCMAKE_BUILD_TYPE=Release
                            -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchain-mingw32.cmake
                    RESULT_VARIABLE configured)
    if(NOT configured EQUAL 0)
        message(FATAL_ERROR "could not configure the 32-bit build in ${BUILD_DIR}")
    endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -j 4
                        --target quarv_module filter_mapper_probe
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "could not build the 32-bit quarv.ax in ${BUILD_DIR}")
endif()
