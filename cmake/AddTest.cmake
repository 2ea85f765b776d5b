# The tests' own code is built at -O1 where the build optimizes more: the
# code under test keeps the build's level in its libraries, and -O1 still
# runs the analyses behind the warnings. It cuts the suites' compile time by
# about a fifth (measured over six suites: 265 s of processor time at -O2,
# 215 s at -O1). Debug builds (the sanitizers) stay at -O0. Their debug
# information is line tables and function names (-g1, as the sanitizer
# builds have everywhere): a failing case's backtrace still names functions,
# files and lines, and a test file compiles in 30 % less time than with -g.
function(kelvora_test_optimization target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>
                                           $<$<CONFIG:RelWithDebInfo>:-g1>)
  # The files of a suite are compiled together, a batch of up to eight at a
  # time (a unity build): each file alone spends most of its time on the same
  # GoogleTest and library headers, and a batch compiles in about half the
  # time of its files one by one. So the names of a test file's anonymous
  # namespace must not clash with those of another file of its suite.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# kelvora_add_test(<name> SOURCES <files...> [POSIX_SOURCES <files...>] LIBS <targets...>):
# one suite of GoogleTest cases, on both systems. POSIX_SOURCES are the
# cases that need a POSIX system (pseudo-terminals, sysfs, child processes).
# On Linux each case is a test of its own (<name>.<case>), in a state folder
# of its own for the port numbers (tests/support/OwnStateFolder.cpp); the
# Windows build compiles SOURCES only and runs the suite as one test,
# win.<name>, under Wine in the tests' prefix (its environment in
# KELVORA_WINE_ENV, set by tests/windows).
function(kelvora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;POSIX_SOURCES;LIBS" ${ARGN})
  if(WIN32)
    add_executable(${name} ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES} ${T_POSIX_SOURCES})
  endif()
  kelvora_test_optimization(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kelvora_test_support kelvora_warnings)
  if(WIN32)
    target_link_libraries(${name} PRIVATE gtest gtest_main)
    add_test(NAME win.${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(win.${name} PROPERTIES
      ENVIRONMENT "${KELVORA_WINE_ENV}" FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
  else()
    target_link_libraries(${name} PRIVATE kelvora_test_state GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()
