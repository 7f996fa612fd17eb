# The CTest registration of the GoogleTest program (tests/ctest_groups.cmake), run against small
# stand-in programs: one that runs what its filter names must give passing tests that run every
# listed case once; one that runs nothing whatever it is asked, and one whose listing fails, must
# give failing ones.
# Set by the caller: CTEST (the ctest program), GROUPS (the registration script), WORK (a folder
# of the build tree this check may empty).

# A plain suite, a parameterised suite (with a bracketed, semicolon-holding value) and a second
# plain suite whose name is the parameterised one's without its prefix.
set(listing [=[Plain.
  First
  Second
Rows/Param.  # TypeParam = int
  Case/0  # GetParam() = [1; 2]
  Case/1  # GetParam() = 7
Param.
  Only
]=])
set(all_cases "Param.Only;Plain.First;Plain.Second;Rows/Param.Case/0;Rows/Param.Case/1")

# `runs`: what the stand-in does with a filter: "honest" runs the cases it matches (and logs
# them), "nothing" runs none; `lists`: the listing's exit status.
function(write_stand_in dir runs lists)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/stand_in.sh" "#!/bin/sh
listing='${listing}'
case \"$1\" in
--gtest_list_tests) printf '%s' \"$listing\"; exit ${lists} ;;
--gtest_filter=*) filter=\${1#--gtest_filter=} ;;
*) exit 2 ;;
esac
count=0
if [ ${runs} = honest ]; then
  for name in $(printf '%s' \"$listing\" | awk '/^[^ ]/ { suite = $1; next } { print suite $1 }'); do
    case \"$name\" in
    $filter) count=$((count + 1)); echo \"$name\" >> '${dir}/ran.log' ;;
    esac
  done
fi
echo \"[==========] Running $count tests from 1 test suite.\"
")
  file(CHMOD "${dir}/stand_in.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${dir}/CTestTestfile.cmake" "set(TAVIK_TESTS [==[${dir}/stand_in.sh]==])
set(TAVIK_TESTS_DIR [==[${dir}]==])
include([==[${GROUPS}]==])
")
endfunction()

function(run_ctest dir result_var output_var)
  execute_process(COMMAND "${CTEST}" --output-on-failure WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

# Runs what it is asked: every test passes, and every listed case ran exactly once.
write_stand_in("${WORK}/honest" honest 0)
run_ctest("${WORK}/honest" result output)
if(NOT result EQUAL 0)
  string(APPEND failures "honest stand-in: ctest failed:\n${output}\n")
endif()
if(NOT output MATCHES "100% tests passed, 0 tests failed out of 4")
  string(APPEND failures "honest stand-in: not four passing tests:\n${output}\n")
endif()
set(ran "")
if(EXISTS "${WORK}/honest/ran.log")
  file(STRINGS "${WORK}/honest/ran.log" ran)
endif()
list(SORT ran)
if(NOT ran STREQUAL all_cases)
  string(APPEND failures "honest stand-in: ran [${ran}], listed [${all_cases}]\n")
endif()

# Runs nothing whatever the filter, and answers 0: every test fails.
write_stand_in("${WORK}/nothing" nothing 0)
run_ctest("${WORK}/nothing" result output)
if(result EQUAL 0 OR NOT output MATCHES "0% tests passed, 4 tests failed out of 4")
  string(APPEND failures "stand-in that runs nothing: not four failing tests:\n${output}\n")
endif()

# A listing that fails fails the run.
write_stand_in("${WORK}/broken" honest 1)
run_ctest("${WORK}/broken" result output)
if(result EQUAL 0 OR NOT output MATCHES "tavik_tests\\.listing")
  string(APPEND failures "stand-in whose listing fails: the run passed:\n${output}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
