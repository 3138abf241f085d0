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

# mold links the sanitized, debug-info-laden test programs in a fraction of the time ld.bfd takes.
find_program(CORVESSA_MOLD mold)
if(CORVESSA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
