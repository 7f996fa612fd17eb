# Registers the GoogleTest program with CTest when ctest starts: one CTest test per suite, so a
# run starts the program a few hundred times instead of once per case (a start of the sanitizer
# build costs far more than most cases). A parameterised suite (its name holds the instance
# prefix, "EverySystem/AllWords") runs one case per test instead: its cases are the long ones,
# and split they spread over the cores. GoogleTest names each failing case in the test's output.
# Set by the including file: TAVIK_TESTS (the program), TAVIK_TESTS_DIR (the working folder).
if(NOT EXISTS "${TAVIK_TESTS}")
  add_test(tavik_tests.missing "${TAVIK_TESTS}")
  return()
endif()

# A loaded two-core machine lists the sanitizer build's cases in seconds: give it minutes.
execute_process(COMMAND "${TAVIK_TESTS}" --gtest_list_tests
                WORKING_DIRECTORY "${TAVIK_TESTS_DIR}" TIMEOUT 300
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  add_test(tavik_tests.listing "${TAVIK_TESTS}" --gtest_list_tests)
  return()
endif()

# A test whose filter matches no case would pass having run nothing: GoogleTest's banner for
# that fails it, whatever the program answers.
function(tavik_add_group name filter)
  add_test("${name}" "${TAVIK_TESTS}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${TAVIK_TESTS_DIR}"
                       FAIL_REGULAR_EXPRESSION "\\] Running 0 tests from")
endfunction()

# Names hold no brackets or semicolons; a parameter's printed value may: drop them before the
# listing is split into lines.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(registered 0)
foreach(line IN LISTS lines)
  # A suite line is "Suite." (and a comment for a typed or parameterised one); a case line is
  # indented, with "  # GetParam() = ..." after the name when parameterised. Each MATCHES sets
  # CMAKE_MATCH_<n> anew: a case's name is taken before the suite is looked at again.
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "/")
      tavik_add_group("${suite}" "${suite}.*")
      math(EXPR registered "${registered} + 1")
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    if(suite MATCHES "/")
      tavik_add_group("${name}" "${name}")
      # The long cases start first, so that none is left running alone at the end.
      set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" COST 10)
      math(EXPR registered "${registered} + 1")
    endif()
  endif()
endforeach()

# A listing that names no case registers a test that fails, rather than none.
if(registered EQUAL 0)
  tavik_add_group(tavik_tests.empty_listing "-*")
endif()
