# tavik-sim as a process: the chassis chosen by name or number, the refusal of a system the
# catalogue cannot build, and the figures TAVIK_SIM_STATS=1 adds. -DSIM=<path of tavik-sim>
function(run_sim out_var err_var status_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${status_var} "${status}" PARENT_SCOPE)
endfunction()

foreach(value NOPE 53 "")
  run_sim(out err status TAVIK_SIM_SYSTEM=${value} ${SIM} -no_fru_detect -s TALVORN show devs)
  set(expected "tavik-sim: no simulated chassis for ${value} (every system the catalogue builds has one)\n")
  if(NOT status EQUAL 1 OR NOT err STREQUAL expected OR NOT out STREQUAL "")
    message(FATAL_ERROR "TAVIK_SIM_SYSTEM=${value}: status ${status}, stderr [${err}], stdout [${out}]")
  endif()
endforeach()

run_sim(by_name err status TAVIK_SIM_SYSTEM=TALVORN ${SIM} -no_fru_detect -s TALVORN show devs)
run_sim(by_number err status TAVIK_SIM_SYSTEM=54 ${SIM} -no_fru_detect -s TALVORN show devs)
if(NOT status EQUAL 0 OR NOT by_name STREQUAL by_number OR NOT err STREQUAL "")
  message(FATAL_ERROR "TAVIK_SIM_SYSTEM=54 is not TALVORN: status ${status}, stderr [${err}]")
endif()

# A device list comes from the tree alone: the only transfers are the open's set-up of the two
# TMP102s (configuration read, write and read-back each), one read of the CPLD's presence
# register for each of the six pluggable modules, and the two MFR_VIN words of each of the two
# supplies, whose driver tells AC from DC by them; the supplies' health pins are the two more
# port accesses.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM171 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM171 show devs)
if(NOT err STREQUAL "tavik-sim: i2c transfers 10, port accesses 8, sleeps 0\n")
  message(FATAL_ERROR "show devs served [${err}]")
endif()

# The box whose modules the CPLD reports seated lists the devices of the dry run, each present.
run_sim(sim_list err status TAVIK_SIM_SYSTEM=ZM171 ${SIM} -no_fru_detect -s ZM171 show devs -v)
execute_process(COMMAND ${TAVIK} --dryrun -no_fru_detect -s ZM171 show devs -v OUTPUT_VARIABLE dry_list)
string(REPLACE " No  " " Yes " dry_as_present "${dry_list}")
if(NOT status EQUAL 0 OR sim_list STREQUAL "" OR NOT sim_list STREQUAL dry_as_present)
  message(FATAL_ERROR "ZM171 on the simulated host:\n${sim_list}\ndry run:\n${dry_list}")
endif()

# The whole open of the largest chassis, found from its EEPROMs: the figure the README states.
# Each of the 59 FRU EEPROMs holds 192 bytes of blocks and is read once in six 32-byte pieces
# (354 transfers). Each of the ten supplies reads its FRU as seven PMBus blocks (the sanity text,
# then its six fields) and its health pin from the CPLD (one port access each). The 36 sleeps are
# the 75 ms waits for the kernel to bind the FRU clients of the 36 line cards.
run_sim(out err status TAVIK_SIM_SYSTEM=TOLVEK_648 TAVIK_SIM_STATS=1 ${SIM} show devs)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 460, port accesses 145, sleeps 36\n")
  message(FATAL_ERROR "full open of TOLVEK_648: status ${status}, served [${err}]")
endif()

# show power on the same chassis: the open, then the output voltage and current of each of the
# ten supplies (their power is the product). The 20 more port accesses are the supplies' health
# pins on the CPLD, read once by each reading's health gate and once for the supplied-power sum.
run_sim(out err status TAVIK_SIM_SYSTEM=TOLVEK_648 TAVIK_SIM_STATS=1 ${SIM} show power)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 480, port accesses 165, sleeps 36\n")
  message(FATAL_ERROR "show power of TOLVEK_648: status ${status}, served [${err}]")
endif()

# A bad power type is a failed command line: exit status 255.
execute_process(COMMAND ${TAVIK} --dryrun -no_fru_detect -s ZM171 show power foo
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 255)
  message(FATAL_ERROR "show power foo exited with ${status}: ${out}")
endif()

# scan reads each of the 128 addresses once and nothing else.
run_sim(out err status TAVIK_SIM_SYSTEM=TALVORN TAVIK_SIM_STATS=1 ${SIM} scan)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 128, port accesses 0, sleeps 0\n")
  message(FATAL_ERROR "scan: status ${status}, served [${err}]")
endif()

# show temp reads each of TALVORN's five LM75s once and nothing else: one transfer a reading
# (the switch ASIC's temperature comes from its kernel driver's register files).
run_sim(out err status TAVIK_SIM_SYSTEM=TALVORN TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s TALVORN show temp)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 5, port accesses 0, sleeps 0\n")
  message(FATAL_ERROR "show temp: status ${status}, served [${err}]")
endif()

# hw_test_func makes the test module's node and loads it, registers nothing on a board without
# PCA9505 or PCA9555 expanders, and reads nothing beyond the open: the figures of show devs.
run_sim(out open_served status TAVIK_SIM_SYSTEM=ZM171 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM171 show devs)
run_sim(out err status TAVIK_SIM_SYSTEM=ZM171 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM171 hw_test_func)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL open_served)
  message(FATAL_ERROR "hw_test_func: status ${status}, stdout [${out}], served [${err}], the open [${open_served}]")
endif()

# show battery on ZM154 reads, per unit, the firmware-update status (no burn may be running)
# and the 13 registers of the capacity record, and nothing more than the open does.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154 show devs)
string(REGEX MATCH "i2c transfers ([0-9]+)" _ "${err}")
set(open_transfers ${CMAKE_MATCH_1})
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154 show battery)
string(REGEX MATCH "i2c transfers ([0-9]+)" _ "${err}")
math(EXPR battery_transfers "${CMAKE_MATCH_1} - ${open_transfers}")
if(NOT status EQUAL 0 OR NOT battery_transfers EQUAL 28)
  message(FATAL_ERROR "show battery: status ${status}, ${battery_transfers} transfers besides the open [${err}]")
endif()

# The battery test of one unit polls its two "test done" stages once a virtual minute: 80
# minutes down to 20 % and 80 back to full.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154
        battery-test /BBU1/controller 20)
string(REGEX MATCH "sleeps ([0-9]+)" _ "${err}")
if(NOT status EQUAL 0 OR CMAKE_MATCH_1 LESS 155 OR CMAKE_MATCH_1 GREATER 165)
  message(FATAL_ERROR "battery-test: status ${status}, served [${err}]")
endif()
