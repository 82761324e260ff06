# Stress and fault tests of ConverterFilter under Wine: long streams with
# concurrent settings changes and queries, type changes carried by samples,
# state changes while streaming, failing allocations and registry contents of
# every type and size. Each stops by itself (loops bounded by count, a
# watchdog against deadlocks). They save their filters' settings under keys
# of their own (filter_test_support.h) and need no registry lock.
add_library(quarv_stress_test_support STATIC stress_support.cpp)
target_link_libraries(quarv_stress_test_support PUBLIC quarv_streaming_test_support)
quarv_windows_test(stress_streaming_test stress_streaming_test.cpp
    LIBS quarv_stress_test_support)
quarv_windows_test(faults_filter_test faults_filter_test.cpp LIBS quarv_stress_test_support)
quarv_windows_test(faults_registry_test faults_registry_test.cpp
    LIBS quarv_filter_test_support)
