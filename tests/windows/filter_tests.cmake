# Settings, IConversionSettings and ConverterFilter under Wine. Tests that
# touch the real settings key HKCU\Software\Vomb\quarv hold the resource lock
# quarv_registry; the others save their filters' settings under a key of
# their own (filter_test_support.h).
add_library(quarv_filter_test_support STATIC filter_test_support.cpp)
target_link_libraries(quarv_filter_test_support PUBLIC quarv_filter quarv_windows_test_support gtest)
target_include_directories(quarv_filter_test_support PUBLIC ${PROJECT_SOURCE_DIR})

quarv_windows_test(registry_settings_test registry_settings_test.cpp
    LIBS quarv_filter_test_support PROPERTIES RESOURCE_LOCK quarv_registry)

add_library(quarv_streaming_test_support STATIC streaming_support.cpp)
target_link_libraries(quarv_streaming_test_support PUBLIC quarv_filter_test_support quarv_engine)

quarv_windows_test(converter_filter_test converter_filter_test.cpp
    LIBS quarv_streaming_test_support)
quarv_windows_test(filter_streaming_test filter_streaming_test.cpp
    LIBS quarv_streaming_test_support)

# Among Wine's own filters, on a YV12 and an I420 AVI of the same picture
# that ffmpeg writes at build time (ffmpeg's rawvideo writes Y, U, V even
# under the YV12 tag: shuffleplanes makes the file a true YV12 one).
find_program(QUARV_FFMPEG ffmpeg)
if(QUARV_FFMPEG)
    set(quarv_yv12_avi ${CMAKE_CURRENT_BINARY_DIR}/fixtures/yv12_320x240.avi)
    add_custom_command(OUTPUT ${quarv_yv12_avi}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fixtures
        COMMAND ${QUARV_FFMPEG} -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25
                -frames:v 10 -vf format=yuv420p,shuffleplanes=0:2:1 -pix_fmt yuv420p
                -c:v rawvideo -vtag YV12 ${quarv_yv12_avi}
        VERBATIM)
    set(quarv_i420_avi ${CMAKE_CURRENT_BINARY_DIR}/fixtures/i420_320x240.avi)
    add_custom_command(OUTPUT ${quarv_i420_avi}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fixtures
        COMMAND ${QUARV_FFMPEG} -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25
                -frames:v 10 -pix_fmt yuv420p -c:v rawvideo ${quarv_i420_avi}
        VERBATIM)
    # Red on the left, blue on the right, for the colours on screen.
    set(quarv_red_blue_avi ${CMAKE_CURRENT_BINARY_DIR}/fixtures/yv12_red_blue_320x120.avi)
    add_custom_command(OUTPUT ${quarv_red_blue_avi}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fixtures
        COMMAND ${QUARV_FFMPEG} -loglevel error -y -f lavfi -i color=c=red:s=160x120:r=5
                -f lavfi -i color=c=blue:s=160x120:r=5 -frames:v 10
                -filter_complex [0][1]hstack,format=yuv420p,shuffleplanes=0:2:1
                -pix_fmt yuv420p -c:v rawvideo -vtag YV12 ${quarv_red_blue_avi}
        VERBATIM)
    add_custom_target(quarv_test_avis DEPENDS ${quarv_yv12_avi} ${quarv_i420_avi}
                      ${quarv_red_blue_avi})
    quarv_windows_test(real_peer_test real_peer_test.cpp LIBS quarv_streaming_test_support)
    add_dependencies(real_peer_test quarv_test_avis)
    target_compile_definitions(real_peer_test PRIVATE QUARV_YV12_AVI="${quarv_yv12_avi}"
                               QUARV_I420_AVI="${quarv_i420_avi}"
                               QUARV_RED_BLUE_AVI="${quarv_red_blue_avi}")
    # The rendered colours on the tier's display (xwd, ImageMagick), one
    # window on the display at a time: alone among the page and graph tests.
    foreach(subtype yuy2 uyvy)
        add_test(NAME render_colours.${subtype}.RedAndBlueOnScreenWhereTheyAreInTheClip
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_colours_test.sh
                    ${PROJECT_SOURCE_DIR}/scripts/wine-run ${QUARV_WINEPREFIX}
                    $<TARGET_FILE:real_peer_test>
                    ${CMAKE_CURRENT_BINARY_DIR}/render_colours_test_${subtype} ${subtype})
        set_tests_properties(render_colours.${subtype}.RedAndBlueOnScreenWhereTheyAreInTheClip
            PROPERTIES RUN_SERIAL TRUE TIMEOUT 120)
    endforeach()
endif()

# quarv-play end to end: the same bytes as quarv-convert, a file ffmpeg reads,
# and the user's stored settings left as they were.
# Both run as their test builds, which mark their start (tests/CMakeLists.txt).
if(QUARV_FFMPEG AND TARGET quarv-play-marked AND TARGET quarv-convert-marked)
    add_test(NAME quarv_play.MatchesQuarvConvertAndKeepsStoredSettings
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/quarv_play_test.sh
                ${PROJECT_SOURCE_DIR}/scripts/wine-run ${QUARV_WINEPREFIX}
                $<TARGET_FILE:quarv-play-marked> $<TARGET_FILE:quarv-convert-marked> ${QUARV_FFMPEG}
                ${CMAKE_CURRENT_BINARY_DIR}/quarv_play_test $<TARGET_FILE:quarv_module>)
    set_tests_properties(quarv_play.MatchesQuarvConvertAndKeepsStoredSettings PROPERTIES
        RESOURCE_LOCK quarv_registry TIMEOUT 300)
endif()

# quarv-convert.exe end to end: raw YUY2 for a .yuy2 name, and one file on
# both sides refused through Windows handles.
if(QUARV_FFMPEG AND TARGET quarv-convert-marked)
    add_test(NAME quarv_convert.RefusesOneFileThroughWindowsHandles
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/quarv_convert_test.sh
                ${PROJECT_SOURCE_DIR}/scripts/wine-run ${QUARV_WINEPREFIX}
                $<TARGET_FILE:quarv-convert-marked> ${QUARV_FFMPEG}
                ${CMAKE_CURRENT_BINARY_DIR}/quarv_convert_test)
    set_tests_properties(quarv_convert.RefusesOneFileThroughWindowsHandles PROPERTIES TIMEOUT 300)
endif()
