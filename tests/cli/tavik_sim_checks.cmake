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
# supplies, whose driver tells AC from DC by them. The port accesses: the supplies' health pins
# (two), the CPLD_TOR's two default pins, which share a register (one read and one write), and
# the rest of the landed open (six).
run_sim(out err status TAVIK_SIM_SYSTEM=ZM171 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM171 show devs)
if(NOT err STREQUAL "tavik-sim: i2c transfers 10, port accesses 10, sleeps 0\n")
  message(FATAL_ERROR "show devs served [${err}]")
endif()

# The box whose modules the CPLD reports seated lists the devices of the dry run, each present.
run_sim(sim_list err status TAVIK_SIM_SYSTEM=ZM171 ${SIM} -no_fru_detect -s ZM171 show devs -v)
execute_process(COMMAND ${TAVIK} --dryrun -no_fru_detect -s ZM171 show devs -v OUTPUT_VARIABLE dry_list)
string(REPLACE " No  " " Yes " dry_as_present "${dry_list}")
if(NOT status EQUAL 0 OR sim_list STREQUAL "" OR NOT sim_list STREQUAL dry_as_present)
  message(FATAL_ERROR "ZM171 on the simulated host:\n${sim_list}\ndry run:\n${dry_list}")
endif()

# Whole opens found from the EEPROMs, plain and as the chassis' I2C master: the figures the
# README states and explains item by item. In master mode tavik binds the switch ASICs' kernel
# clients itself (one 75 ms wait each), starts the supplies' kernel drivers again (their input
# words read anew) and sends the MAX1160x and TMP102 set-ups again.
foreach(check
    "ZM171;plain;52;10;0"
    "ZM171;master;56;10;3"
    "ZM182;plain;156;61;10"
    "ZM182;master;218;65;30"
    "TOLVEK_648;plain;1008;148;36"
    "TOLVEK_648;master;1154;148;91")
  list(GET check 0 system)
  list(GET check 1 mode)
  list(GET check 2 transfers)
  list(GET check 3 ports)
  list(GET check 4 sleeps)
  set(flag "")
  if(mode STREQUAL "master")
    set(flag --master-mode-force)
  endif()
  run_sim(out err status TAVIK_SIM_SYSTEM=${system} TAVIK_SIM_STATS=1 ${SIM} ${flag} show devs)
  set(expected "tavik-sim: i2c transfers ${transfers}, port accesses ${ports}, sleeps ${sleeps}\n")
  if(NOT status EQUAL 0 OR NOT err STREQUAL expected)
    message(FATAL_ERROR "full open of ${system} ${mode}: status ${status}, served [${err}]")
  endif()
endforeach()

# show power on the same chassis: the open, then the output voltage and current of each of the
# ten supplies (their power is the product). The 20 more port accesses are the supplies' health
# pins on the CPLD, read once by each reading's health gate and once for the supplied-power sum.
run_sim(out err status TAVIK_SIM_SYSTEM=TOLVEK_648 TAVIK_SIM_STATS=1 ${SIM} show power)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 1028, port accesses 168, sleeps 36\n")
  message(FATAL_ERROR "show power of TOLVEK_648: status ${status}, served [${err}]")
endif()

# show fans on the same chassis: the open, then six speed registers of each of the 20 ADT7470
# (120) and, for each of the two fans of each of the 18 cards whose ASIC
# drives the fans, one read of the card CPLD's register that holds both fan units' presence (36:
# each fan is read by a call of its own, and no call keeps what another read).
run_sim(out err status TAVIK_SIM_SYSTEM=TOLVEK_648 TAVIK_SIM_STATS=1 ${SIM} show fans)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 1164, port accesses 148, sleeps 36\n")
  message(FATAL_ERROR "show fans of TOLVEK_648: status ${status}, served [${err}]")
endif()

# show all on the same chassis: each fan module's LEDs share their expander's input ports, read
# once per listing (not once per LED pin).
run_sim(out err status TAVIK_SIM_SYSTEM=TOLVEK_648 TAVIK_SIM_STATS=1 ${SIM} show all)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 1704, port accesses 210, sleeps 36\n")
  message(FATAL_ERROR "show all of TOLVEK_648: status ${status}, served [${err}]")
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
# (the switch ASIC's temperature comes from its kernel driver's register files). The open sets
# the CPLD_TOR's two default pins, one read and one write of their register (two port accesses).
run_sim(out err status TAVIK_SIM_SYSTEM=TALVORN TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s TALVORN show temp)
if(NOT status EQUAL 0 OR NOT err STREQUAL "tavik-sim: i2c transfers 5, port accesses 2, sleeps 0\n")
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
# and the 11 registers of the capacity record (charge and energy full share one, and the
# status word serves both the current and its own field), and nothing more than the open does.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154 show devs)
string(REGEX MATCH "i2c transfers ([0-9]+)" _ "${err}")
set(open_transfers ${CMAKE_MATCH_1})
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154 show battery)
string(REGEX MATCH "i2c transfers ([0-9]+)" _ "${err}")
math(EXPR battery_transfers "${CMAKE_MATCH_1} - ${open_transfers}")
if(NOT status EQUAL 0 OR NOT battery_transfers EQUAL 24)
  message(FATAL_ERROR "show battery: status ${status}, ${battery_transfers} transfers besides the open [${err}]")
endif()

# The battery test of one unit polls its two "test done" stages once a virtual minute, each
# minute slept a second at a time: 80 minutes down to 20 % and 80 back to full.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM154 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM154
        battery-test /BBU1/controller 20)
string(REGEX MATCH "sleeps ([0-9]+)" _ "${err}")
if(NOT status EQUAL 0 OR CMAKE_MATCH_1 LESS 9300 OR CMAKE_MATCH_1 GREATER 9900)
  message(FATAL_ERROR "battery-test: status ${status}, served [${err}]")
endif()

# The CPLD versions of TALVORN cost what its device list costs and one port read for each of
# its two LPC CPLDs' version registers.
run_sim(out err status TAVIK_SIM_SYSTEM=TALVORN TAVIK_SIM_STATS=1 ${SIM} show devs -v)
string(REGEX MATCH "i2c transfers ([0-9]+), port accesses ([0-9]+)" _ "${err}")
set(devs_transfers ${CMAKE_MATCH_1})
set(devs_ports ${CMAKE_MATCH_2})
run_sim(out err status TAVIK_SIM_SYSTEM=TALVORN TAVIK_SIM_STATS=1 ${SIM} show cpld_ver)
string(REGEX MATCH "i2c transfers ([0-9]+), port accesses ([0-9]+)" _ "${err}")
math(EXPR cpld_transfers "${CMAKE_MATCH_1} - ${devs_transfers}")
math(EXPR cpld_ports "${CMAKE_MATCH_2} - ${devs_ports}")
if(NOT status EQUAL 0 OR NOT cpld_transfers EQUAL 0 OR NOT cpld_ports EQUAL 2)
  message(FATAL_ERROR "show cpld_ver of TALVORN: status ${status}, served [${err}] beside show devs' "
                      "${devs_transfers} transfers and ${devs_ports} port accesses")
endif()

# set_fan all on ZM182 costs what its device list costs and one port write per fan device:
# the PWM register of each of the five drawers, from this side's and the other side's
# controller rows (ten).
run_sim(out err status TAVIK_SIM_SYSTEM=ZM182 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM182 show devs)
string(REGEX MATCH "i2c transfers ([0-9]+), port accesses ([0-9]+), sleeps ([0-9]+)" _ "${err}")
set(devs_transfers ${CMAKE_MATCH_1})
set(devs_ports ${CMAKE_MATCH_2})
set(devs_sleeps ${CMAKE_MATCH_3})
run_sim(out err status TAVIK_SIM_SYSTEM=ZM182 TAVIK_SIM_STATS=1 ${SIM} -no_fru_detect -s ZM182 set_fan all 1 40)
string(REGEX MATCH "i2c transfers ([0-9]+), port accesses ([0-9]+), sleeps ([0-9]+)" _ "${err}")
math(EXPR fan_transfers "${CMAKE_MATCH_1} - ${devs_transfers}")
math(EXPR fan_ports "${CMAKE_MATCH_2} - ${devs_ports}")
math(EXPR fan_sleeps "${CMAKE_MATCH_3} - ${devs_sleeps}")
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT fan_transfers EQUAL 0 OR NOT fan_ports EQUAL 10
   OR NOT fan_sleeps EQUAL 0)
  message(FATAL_ERROR "set_fan all 1 40 of ZM182: status ${status}, served [${err}] beside show devs' "
                      "${devs_transfers} transfers and ${devs_ports} port accesses")
endif()

# -ha_run opens without the modules and then reopens them: the same list as a plain open.
foreach(system TOLVEK_648 ZM171)
  run_sim(reopened err status TAVIK_SIM_SYSTEM=${system} ${SIM} -ha_run show devs -v)
  run_sim(plain err2 status2 TAVIK_SIM_SYSTEM=${system} ${SIM} show devs -v)
  if(NOT status EQUAL 0 OR reopened STREQUAL "" OR NOT reopened STREQUAL plain)
    message(FATAL_ERROR "-ha_run show devs -v on ${system} (status ${status}):\n${reopened}\nplain open:\n${plain}")
  endif()
endforeach()

# The refresh stress loop on a dry run with nothing to read from the keyboard: ten scans that
# find nothing, then the command.
execute_process(COMMAND ${TAVIK} --dryrun -no_fru_detect -s ZM171 -refresh show devs
                INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE status)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../fixtures/cli/ZM171/refresh_show_devs.stdout expected)
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "-refresh show devs (status ${status}):\n${out}")
endif()

# The refresh loop runs until a termination signal, which its own thread turns into a clean exit.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVIK_SIM_SYSTEM=ZM171
                        timeout --preserve-status -s TERM 2 ${SIM} refresh_handler_debug
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "refresh_thread_termination 15\n")
  message(FATAL_ERROR "refresh_handler_debug under SIGTERM: status ${status}, [${out}]")
endif()
run_sim(out err status TAVIK_SIM_SYSTEM=ZM171 ${SIM} refresh_handler_debug 1 2)
if(NOT status EQUAL 255 OR NOT out STREQUAL "-E- tavik: refresh_handler_debug command requires 0 or 1 parameters\n")
  message(FATAL_ERROR "refresh_handler_debug 1 2: status ${status}, [${out}]")
endif()

# The watchdog loop (no reboot, one thread) clears the watchdogs until a termination signal.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVIK_SIM_SYSTEM=ZM171
                        timeout --preserve-status -s TERM 2 ${SIM} wd_handler_debug 1
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "wd_thread_termination 15\n")
  message(FATAL_ERROR "wd_handler_debug 1 under SIGTERM: status ${status}, [${out}]")
endif()

# The interrupt loop waits in its receive until SIGTERM: TALVORN's PRELLIX dump at start (its
# whole text is a golden file of the loop's tests), then the termination line, and a clean exit.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVIK_SIM_SYSTEM=TALVORN
                        timeout --preserve-status -s TERM 2 ${SIM} irq_handler_debug
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Block  0 prellix_state_block.*\nBlock 255 prellix_client_record[^\n]*\n code 0\n[^\n]*\nirq_thread_termination 15\n$")
  message(FATAL_ERROR "irq_handler_debug under SIGTERM: status ${status}, [${out}]")
endif()

# --debug-int on a chassis without interrupt GPIOs: the first poll fails after the prompt.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVIK_SIM_SYSTEM=ZM171 ${SIM} --debug-int show devs
                INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 50 OR NOT out STREQUAL "Press any key to Get the interrupt...\n-E- tavik: mi_get_interrupts failed, status: TAVIK_UNSUPPORTED_INT\n")
  message(FATAL_ERROR "--debug-int show devs: status ${status}, [${out}]")
endif()

# -reset_switches resets the multiplexers after the command.
run_sim(out err status TAVIK_SIM_SYSTEM=ZM171 ${SIM} -reset_switches show temp)
if(NOT status EQUAL 0 OR out MATCHES "not built")
  message(FATAL_ERROR "-reset_switches show temp: status ${status}, [${out}]")
endif()

# A sample of the table of every word on every system, run as processes on chassis found from
# their EEPROMs: each answers 0 and prints no error line (the whole table runs in process).
foreach(system ZM154 TOLVEK_216 ZM182 CALDOR Lunkett)
  foreach(words "show temp" "show volt" "show sens" "show inventory" "show cpld_ver all" "get_reset_cause"
                "is_bus_stuck")
    separate_arguments(argv UNIX_COMMAND "${words}")
    run_sim(out err status TAVIK_SIM_SYSTEM=${system} ${SIM} ${argv})
    if(NOT status EQUAL 0 OR out MATCHES "-E-" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${words} on ${system}: status ${status}, stderr [${err}]:\n${out}")
    endif()
  endforeach()
endforeach()
