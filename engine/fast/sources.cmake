# The fast kernels, added to quarv_engine. Each backend's file is compiled
# once per chroma form (planar, interleaved) and output form (luma first,
# chroma first, planar) of the frames, as object libraries
# quarv_fast_<isa>_v<chroma><output> with the form given as definitions. On
# x86 the SSE2 kernels are built in (with -msse2 on 32-bit x86, where the
# processor is checked at run time) and the AVX2 ones are built with -mavx2
# and chosen at run time, as are the AVX-VNNI sums over them; on 64-bit x86
# the AVX-512BW ones and the AVX512-VNNI sums and AVX512-VBMI lookups over
# those likewise (a 32-bit
# build, with eight vector registers, keeps AVX2 with VNNI as its widest). Elsewhere
# the dispatch falls back to the reference.
target_sources(quarv_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp)
set_target_properties(quarv_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)

# In the sanitizer builds the backends' files, whose always-inlined row
# loops make very large functions, are compiled at -O1 with line tables only
# (-g1): a third of the time of RelWithDebInfo's -O2 -g (measured: an AVX2
# variant under ASan + UBSan, 105 s -> 48 s), with the sanitizers' checks and
# the reports' file and line unchanged; -O1 is what AddressSanitizer's
# documentation suggests.
set(_quarv_fast_sanitizer_options "")
if(QUARV_SANITIZE)
    set(_quarv_fast_sanitizer_options -O1 -g1)
endif()

# quarv_fast_backend(ISA FILE OPTIONS...): FILE once per form pair.
function(quarv_fast_backend isa file)
    foreach(chroma 0 1)
        foreach(output 0 1 2)
            set(lib quarv_fast_${isa}_v${chroma}${output})
            add_library(${lib} OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${file})
            target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR})
            target_compile_definitions(${lib} PRIVATE QUARV_CHROMA_FORM=${chroma}
                                       QUARV_OUTPUT_FORM=${output}
                                       QUARV_VARIANT_NAMESPACE=v${chroma}${output})
            target_compile_options(${lib} PRIVATE ${ARGN} ${_quarv_fast_sanitizer_options})
            set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            target_sources(quarv_engine PRIVATE $<TARGET_OBJECTS:${lib}>)
        endforeach()
    endforeach()
endfunction()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(_quarv_sse2_options "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(_quarv_sse2_options -msse2)
        target_compile_definitions(quarv_engine PRIVATE QUARV_FAST_SSE2_RUNTIME)
    endif()
    quarv_fast_backend(sse2 kernels_sse2.cpp ${_quarv_sse2_options})
    set(_quarv_avx2_options -mavx2)
    if(WIN32)
        # The Windows ABIs do not keep the stack 32-byte aligned and GCC does
        # not realign it for spilled 256-bit values: make every vector move
        # an unaligned one.
        list(APPEND _quarv_avx2_options -Wa,-muse-unaligned-vector-move)
    endif()
    quarv_fast_backend(avx2 kernels_avx2.cpp ${_quarv_avx2_options})
    # The 4- and 6-sample sums in AVX-VNNI's vpdpwssd, for the level between
    # AVX2 and AVX-512 (chosen at run time, like AVX2).
    quarv_fast_backend(avx2_vnni avx2_vnni/kernels.cpp ${_quarv_avx2_options} -mavxvnni)
    target_compile_definitions(quarv_engine PRIVATE QUARV_FAST_AVX2)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        # GCC 12's own AVX-512 intrinsics start some results from a
        # deliberately undefined register, which its uninitialised-use
        # warnings report at every inlining site (at -O2 with sanitizers, too).
        set(_quarv_avx512_options -mavx512f -mavx512bw)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            list(APPEND _quarv_avx512_options -Wno-uninitialized -Wno-maybe-uninitialized)
        endif()
        if(WIN32)
            # As for AVX2: no realigned stack for spilled 512-bit values.
            list(APPEND _quarv_avx512_options -Wa,-muse-unaligned-vector-move)
        endif()
        quarv_fast_backend(avx512 kernels_avx512.cpp ${_quarv_avx512_options})
        # The same sums in AVX512-VNNI's vpdpwssd, over the avx512 backend's
        # where the processor has it.
        quarv_fast_backend(avx512_vnni avx512_vnni/kernels.cpp ${_quarv_avx512_options}
                           -mavx512vnni)
        # The luma-guided weights looked up by AVX512-VBMI's vpermt2b, where
        # the processor has it.
        quarv_fast_backend(avx512_vbmi avx512_vbmi/kernels.cpp ${_quarv_avx512_options}
                           -mavx512vbmi)
        target_compile_definitions(quarv_engine PRIVATE QUARV_FAST_AVX512)
    endif()
endif()
