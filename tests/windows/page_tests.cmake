# The property page under Wine, in windows on the test run's display. The
# filters these tests create through quarv.ax save their settings under a
# current-user key of each test's own (PrivateCurrentUser), so the tests need
# no resource lock.
quarv_windows_test(page_test page_test.cpp page_support.cpp
    LIBS comctl32 user32 gdi32 advapi32)
quarv_windows_test(page_frame_test page_frame_test.cpp page_support.cpp
    LIBS comctl32 user32 gdi32 oleaut32 advapi32)

# quarv-play --page in a process of its own: its filter loads and saves the
# real settings key, hence the resource lock quarv_registry.
# Its test build, which marks its start (tests/CMakeLists.txt).
if(TARGET quarv-play-marked)
    quarv_windows_test(page_play_test page_play_test.cpp page_support.cpp
        LIBS comctl32 user32 advapi32
        PROPERTIES RESOURCE_LOCK quarv_registry)
    add_dependencies(page_play_test quarv-play-marked)
    target_compile_definitions(page_play_test PRIVATE
        QUARV_PLAY_PATH="$<TARGET_FILE:quarv-play-marked>")
endif()
