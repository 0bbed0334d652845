# Shared helpers for the module, tool and test targets.

set(LUMARIND_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion
    -Wno-sign-conversion -Wno-missing-field-initializers)
# Errors only where we choose the compiler (scripts/test.sh, CI): a user's
# newer or older compiler may warn about things ours does not.
if(LUMARIND_WERROR)
  list(APPEND LUMARIND_WARNINGS -Werror)
endif()

# lumarind_warnings(target): our own code is built with all these warnings.
function(lumarind_warnings target)
  target_compile_options(${target} PRIVATE ${LUMARIND_WARNINGS})
endfunction()

# lumarind_module(name [SOURCES ...] [DEPS ...]): one library per folder under src/.
# Without SOURCES every .cpp in the folder (not below) is compiled.
function(lumarind_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(lumarind_${name} STATIC ${M_SOURCES})
  add_library(lumarind::${name} ALIAS lumarind_${name})
  target_include_directories(lumarind_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumarind_${name} PUBLIC ${M_DEPS})
  lumarind_warnings(lumarind_${name})
endfunction()

# lumarind_test(name SOURCES ... DEPS ...): a GoogleTest program registered with CTest.
function(lumarind_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Shared test helpers live in tests/support.
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE LUMARIND_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  lumarind_warnings(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# lumarind_test_data(var NAME...): the paths of the outside suites' files kept
# under tests/data. A missing file stops the configuration, so a suite is never
# silently left out of the run.
function(lumarind_test_data out)
  set(_paths)
  foreach(_name IN LISTS ARGN)
    set(_path ${PROJECT_SOURCE_DIR}/tests/data/${_name})
    if(NOT EXISTS ${_path})
      message(FATAL_ERROR "Test data file missing: ${_path}")
    endif()
    list(APPEND _paths ${_path})
  endforeach()
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# lumarind_fuzzer(name SOURCES ... DEPS ...): a libFuzzer target (clang, LUMARIND_FUZZ=ON).
function(lumarind_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  lumarind_warnings(fuzz_${name})
endfunction()

# lumarind_embed(target FILE path SYMBOL name): compiles the bytes of `path` into
# `target` as `extern const std::span<const unsigned char> name` in namespace
# lumarind::embedded (declare it with LUMARIND_EMBEDDED(name) from
# embedded/embedded.h).
function(lumarind_embed target)
  cmake_parse_arguments(E "" "FILE;SYMBOL" "" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_FILE} -DOUTPUT=${_out} -DSYMBOL=${E_SYMBOL}
            -P ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${E_FILE} ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    COMMENT "Embedding ${E_FILE}")
  target_sources(${target} PRIVATE ${_out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/cmake/include)
endfunction()
