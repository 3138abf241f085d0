# What keeps a clean build of the whole tree (libraries, tests, benches) short on two cores.
#
# Unity builds: each target compiles its sources in batches, so the Qt and standard headers are
# parsed once per batch instead of once per file. Batches stay small enough that an edit rebuilds
# a handful of files and two cores always have work. CORVESSA_UNITY=OFF builds file by file.
option(CORVESSA_UNITY "Compile each target's sources in batches (unity build)" ON)
if(CORVESSA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
endif()

# ccache: every file compiles with the precompiled Qt headers (-include of a header whose .gch
# lies beside it), which ccache refuses to cache unless told that the .gch's macros and the
# headers' time stamps may be trusted to its content hash.
# (ccache 4.7 takes no settings on its command line, hence env.)
find_program(CCACHE_PROGRAM ccache)
find_program(CORVESSA_ENV env)
if(CCACHE_PROGRAM AND CORVESSA_ENV AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVESSA_ENV} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()

# mold links the sanitized, debug-info-laden test programs in a fraction of the time ld.bfd takes.
find_program(CORVESSA_MOLD mold)
if(CORVESSA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The tests' own code is barely optimised in every build type: it only drives the program's
# libraries, which a Release tree optimises, and -O3 would cost it two thirds more compile time
# (the benchmarks' code is optimised: it is what they measure). -Og rather than -O0, because the
# precompiled header of an optimised tree is only taken by optimised compiles.
function(corvessa_unoptimised_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()
