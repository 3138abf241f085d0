# CORVESSA_SANITIZE=address,undefined builds every target with those sanitizers (the test build
# of scripts/test.sh turns it on). Any finding ends the process with an error, so the test that
# met it fails. CORVESSA_SANITIZER_ENV is the environment each test runs with.
set(CORVESSA_SANITIZE "" CACHE STRING "Sanitizers for every target, comma-separated (address,undefined)")
set(CORVESSA_SANITIZER_ENV "")
if(CORVESSA_SANITIZE)
  add_compile_options(-fsanitize=${CORVESSA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CORVESSA_SANITIZE})
  set(_supp ${CMAKE_SOURCE_DIR}/cmake/sanitizers)
  set(CORVESSA_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${_supp}/ubsan.supp")
endif()

# The test programs' and benchmarks' own sources leave out UndefinedBehaviorSanitizer: the
# libraries they link (the program's code) keep every check; on the tests' own code the checks
# cost more than half of its compile time.
function(corvessa_checks_for_test_code target)
  if(CORVESSA_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()
