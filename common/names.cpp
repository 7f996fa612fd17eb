#include "common/names.h"

const char* const g_status_names[TAVIK_STATUS_COUNT] = {
    "TAVIK_OK",                                           // 0
    "TAVIK_ERROR",                                        // 1
    "TAVIK_UNSUPPORTED_SYS",                              // 2
    "TAVIK_UNSUPPORTED_SUBSYS",                           // 3
    "TAVIK_UNSUPPORTED_DEV",                              // 4
    "TAVIK_BAD_PARAMS",                                   // 5
    "TAVIK_EXCEED_PRE_ALLOCATED_MEM",                     // 6
    "TAVIK_INT_ERROR",                                    // 7
    "TAVIK_MEM_ERROR",                                    // 8
    "TAVIK_CR_ERROR",                                     // 9
    "TAVIK_BAD_REG_NAME",                                 // 10
    "TAVIK_BAD_ADDR",                                     // 11
    "TAVIK_TIMEOUT_ERROR",                                // 12
    "TAVIK_BAD_PIN_NAME",                                 // 13
    "TAVIK_MISS_GPIO_INFO",                               // 14
    "TAVIK_BAD_HW_IB_MAP",                                // 15
    "TAVIK_BAD_PORT_NUM",                                 // 16
    "TAVIK_NOT_INITIATED_GPIO",                           // 17
    "TAVIK_CHECK_SUM_FAILED",                             // 18
    "TAVIK_NOT_EXIST_DEV",                                // 19
    "TAVIK_NOT_EXIST_SUBSYS",                             // 20
    "TAVIK_AUTO_DETECT_FAILED",                           // 21
    "TAVIK_MISS_FAN_INFO",                                // 22
    "TAVIK_UNKNOWN_EEPROM_FIELD",                         // 23
    "TAVIK_BAD_NUM_OF_SUBSYSTEMS",                        // 24
    "TAVIK_FAN_FULL_SPEED_ENABLE",                        // 25
    "TAVIK_POWERED_OFF_SUBSYS",                           // 26
    "TAVIK_UNSUPPORTED_FRU_FORMAT",                       // 27
    "TAVIK_NOT_EXIST_SYS_EEPROM",                         // 28
    "TAVIK_NO_FRU_ACCESS",                                // 29
    "TAVIK_NOT_EXIST_FRU_INFO_FIELD",                     // 30
    "TAVIK_UNKNOWN_LED_NAME",                             // 31
    "TAVIK_UNSUPPORTED_COLOR",                            // 32
    "TAVIK_UNSUPPORTED_FRU_INFO_VER",                     // 33
    "TAVIK_UNKNOWN_FRU_BLOCK",                            // 34
    "TAVIK_TIMEOUT_SEM_LOCKED",                           // 35
    "TAVIK_BAD_FLOW",                                     // 36
    "TAVIK_NO_HA",                                        // 37
    "TAVIK_BAD_FRU_FORMAT",                               // 38
    "TAVIK_NOT_EXIST_FRU_INFO_BLOCK",                     // 39
    "TAVIK_INCOMPLETE_MISSION",                           // 40
    "TAVIK_FRU_PARSING_ERROR",                            // 41
    "TAVIK_MGMT_IS_NOT_PLUGGED_IN_WELL",                  // 42
    "TAVIK_I2C_BUS_IS_STUCK",                             // 43
    "TAVIK_I2C_RECOVERED_AFTER_HANG",                     // 44
    "TAVIK_IGNORED_SUBSYSTEM",                            // 45
    "TAVIK_FATAL_SUBSYSTEM",                              // 46
    "TAVIK_BAD_SUBSYSTEM",                                // 47
    "TAVIK_UNKNOWN_SUBSYSTEM_NAME",                       // 48
    "TAVIK_NOT_EXIST_QSFP_CABLE",                         // 49
    "TAVIK_UNSUPPORTED_INT",                              // 50
    "TAVIK_NO_INT_GPIO",                                  // 51
    "TAVIK_NOT_EXIST_FAN_TACH",                           // 52
    "TAVIK_MORE_INTS",                                    // 53
    "TAVIK_ZR4_HEALTH_CHECK_FAILED",                      // 54
    "TAVIK_BAD_NUM_OF_HASH_MEM",                          // 55
    "TAVIK_HASH_IS_FULL",                                 // 56
    "TAVIK_HASH_ALREADY_EXIST_MEM",                       // 57
    "TAVIK_HASH_NOT_EXIST_MEM",                           // 58
    "TAVIK_UNKNOWN_CAPABILITY",                           // 59
    "TAVIK_UNSUPPORTED_FEATURE",                          // 60
    "TAVIK_ADD_I2C_DEVICE_FAILED",                        // 61
    "TAVIK_ADD_I2C_VIRTUAL_BUS_FAILED",                   // 62
    "TAVIK_QD_CMDIF_INIT_FAILED",                         // 63
    "TAVIK_QD_SET_FAN_CMDIF_FAILED",                      // 64
    "TAVIK_QD_GET_FAN_CMDIF_FAILED",                      // 65
    "TAVIK_QD_FET_TMP_CMDIF_FAILED",                      // 66
    "TAVIK_QD_SET_LED_CMDIF_FAILED",                      // 67
    "TAVIK_QD_GET_LED_CMDIF_FAILED",                      // 68
    "TAVIK_BAD_QUENTA_FIELD_FORMAT",                      // 69
    "TAVIK_ASIC_HEALTH_CHECK_FAILED",                     // 70
    "TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_FAIL",           // 71
    "TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_REDUCED_PRFM",   // 72
    "TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_BOOT",           // 73
    "TAVIK_ASIC_FW_STUCK",                                // 74
    "TAVIK_ASIC2_HEALTH_CHECK_FAILED",                    // 75
    "TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_FAIL",          // 76
    "TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_REDUCED_PRFM",  // 77
    "TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_BOOT",          // 78
    "TAVIK_ASIC2_FW_STUCK",                               // 79
    "TAVIK_BAD_DEVICE_NAME",                              // 80
    "TAVIK_BAD_CPLD_OPERATION",                           // 81
    "TAVIK_CR_QD_ERROR",                                  // 82
    "TAVIK_WD_ERROR",                                     // 83
    "TAVIK_IRQ_HANDLER_ERR_ON_BUS",                       // 84
    "TAVIK_IRQ_RECOVERED_ERR_ON_BUS",                     // 85
    "TAVIK_IRQ_FALSE_INT_ALARM",                          // 86
    "TAVIK_NO_IRQ_CAPABILITY",                            // 87
    "TAVIK_SYSTEM_NOT_READY_FOR_IRQ_SUBSCRIBE",           // 88
    "TAVIK_SYSTEM_IRQ_UNSUBSCRIBE_FAILED",                // 89
    "TAVIK_ACCESS_TO_REMOVED_MODULE_REJECTED",            // 90
    "TAVIK_SOCKET_FD_ALREADY_RELEASED",                   // 91
    "TAVIK_SOCKET_ERR",                                   // 92
    "TAVIK_SOCKET_SEND_ERR",                              // 93
    "TAVIK_SOCKET_CREATE_ERR",                            // 94
    "TAVIK_SOCKET_UNKNOWN_NOTIFICATION",                  // 95
    "TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST",                // 96
    "TAVIK_BBU_TEST_FAULT",                               // 97
    "TAVIK_BAD_BUS_TYPE",                                 // 98
    "TAVIK_BAD_GPIO_PIN_SPEC",                            // 99
    "TAVIK_GPIO_PIN_ACCESS_ERR",                          // 100
    "TAVIK_BAD_ONIE_FORMAT",                              // 101
    "TAVIK_PRELLIX_TIMEOUT",                              // 102
    "TAVIK_PRELLIX_INVALID_SIZE_SIZE_OR_STATUS",          // 103
    "TAVIK_PRELLIX_NOT_ALLOWED_OPERATION",                // 104
    "TAVIK_PRELLIX_INTERNAL_TABLE_FULL",                  // 105
    "TAVIK_PRELLIX_FW_UPDATE_IN_PROGRESS",                // 106
    "TAVIK_PRELLIX_HW_FAULT",                             // 107
    "TAVIK_PRELLIX_INTEROPERABILITY_CONFLICT",            // 108
    "TAVIK_PRELLIX_CHECKSUM_ERROR",                       // 109
    "TAVIK_PRELLIX_INCOMPATIBLE_STATE",                   // 110
    "TAVIK_PRELLIX_UNIMPLEMENTED",                        // 111
    "TAVIK_UNSPECIFIED_ERR",                              // 112
    "TAVIK_DEVICE_EXIST",                                 // 113
};

const char* const g_dev_type_names[DEV_TYPE_COUNT] = {
    "ZR4",                 // 0
    "ZR3",                 // 1
    "ADM1024",             // 2
    "LM75",                // 3
    "PCA9548",             // 4
    "PCA9505",             // 5
    "PCA9555",             // 6
    "MCP23017",            // 7
    "24LC02",              // 8
    "24LC04",              // 9
    "24LC32",              // 10
    "24LC256",             // 11
    "24LC512",             // 12
    "QSFP",                // 13
    "TESSELAR",            // 14
    "ADT7470",             // 15
    "ADM1191",             // 16
    "PS",                  // 17
    "QUENTA",              // 18
    "PCF8574",             // 19
    "AT24C02",             // 20
    "PCF8591",             // 21
    "ZR3",                 // 22
    "ZR4",                 // 23
    "PI6C20400LE",         // 24
    "LTC4151",             // 25
    "PS",                  // 26
    "QD",                  // 27
    "QD_SECN",             // 28
    "CPLD",                // 29
    "CPLD",                // 30
    "QD_FAN",              // 31
    "PS_FIX",              // 32
    "QD_FAN_FIX",          // 33
    "QD_FAN_2DRWR_FIX",    // 34
    "CPLD_MGMT",           // 35
    "CPLD_PORT",           // 36
    "CPLD_MODULE",         // 37
    "CPLD_TOR",            // 38
    "CPLD_MEZZ",           // 39
    "CPLD_MGMT",           // 40
    "CPLD_PORT",           // 41
    "CPLD_TOR",            // 42
    "MAX11603",            // 43
    "MAX11603_NP",         // 44
    "CPU_PKG_SENSOR",      // 45
    "CPU_CORE_SENSORS",    // 46
    "WARDEL_PS",           // 47
    "WARDEL_FAN",          // 48
    "CPLD_MUX1",           // 49
    "CPLD_MUX2",           // 50
    "CPLD_MUX3",           // 51
    "CPLD_MUX4",           // 52
    "UCD9224",             // 53
    "LM87",                // 54
    "CPLD_SWITCH_BRD",     // 55
    "PMBUS_PS",            // 56
    "PMBUS_PS_BBU",        // 57
    "SBS_BBU",             // 58
    "TPS40400",            // 59
    "PMBUS_PS_FAN",        // 60
    "PMBUS_PS_VPD",        // 61
    "SBS_BBU_VPD",         // 62
    "LM5066",              // 63
    "DC_DC_48_12_BRICK",   // 64
    "HD",                  // 65
    "VLM",                 // 66
    "KW",                  // 67
    "QD-INTER",            // 68
    "PMBUS_PS_TOLV",       // 69
    "PMBUS_PS_TOLV_VPD",   // 70
    "CPLD_SW_BRD2",        // 71
    "PEX8724",             // 72
    "LM90",                // 73
    "CPLD_SWB_BUFF",       // 74
    "CPLD_SWB_UNIFIED",    // 75
    "PSEUDO_FW",           // 76
    "PRELLIX",             // 77
    "TMP102",              // 78
    "TPS53679",            // 79
    "CPLD LED",            // 80
    "FTN",                 // 81
    "CHASSIS_FAN",         // 82
    "CHASSIS_FAN_UMNG",    // 83
    "PMBUS_PS_QUIS",       // 84
    "PMBUS_PS_QUIS_VPD",   // 85
    "QD-THERM",            // 86
    "SYS_200G_PS",         // 87
    "CPLD GearBox",        // 88
    "REMOTE_CHASSIS_FAN",  // 89
    "GearBox_Temp",        // 90
};

const char* const g_subsys_type_names[SUBSYSTEM_TYPE_COUNT] = {
    "ZM101",             // 0
    "ZM102_MGMT",        // 1
    "ZM102_LEAF",        // 2
    "ZM103",             // 3
    "ZM102_SPINE",       // 4
    "ZM105",             // 5
    "TESSELAR_EVB",      // 6
    "WV_SWITCH",         // 7
    "ZM110",             // 8
    "ZM102_SPINE_FAN",   // 9
    "ZM102_LEAF_FAN",    // 10
    "ZM102_MGMT",        // 11
    "ZM111",             // 12
    "FAN_GT",            // 13
    "FAN",               // 14
    "PS",                // 15
    "ZM104",             // 16
    "ZM114",             // 17
    "ZM112",             // 18
    "ZM113",             // 19
    "ZM115_FAN",         // 20
    "ZM116_FAN",         // 21
    "ZM115_I2C0",        // 22
    "ZM114",             // 23
    "ZM106",             // 24
    "ZM107",             // 25
    "ZM108",             // 26
    "PS_GT",             // 27
    "CPU",               // 28
    "GEN_BOX",           // 29
    "ZM125",             // 30
    "ZM126_FAN",         // 31
    "ZM126_PS",          // 32
    "ZM187",             // 33
    "QD_LEAF",           // 34
    "QD_SPINE",          // 35
    "QD_X86_MGMT",       // 36
    "QD_EVB",            // 37
    "ZM188",             // 38
    "ZM189",             // 39
    "ZM127",             // 40
    "ZM151",             // 41
    "ZM129",             // 42
    "ZM130",             // 43
    "QD_BABY",           // 44
    "ZM129_FAN",         // 45
    "QDBABY_FAN",        // 46
    "ZM144",             // 47
    "ZM131",             // 48
    "HOSKETX",           // 49
    "ZM128",             // 50
    "400W_PS",           // 51
    "CPU_X86",           // 52
    "ZM145",             // 53
    "ZM146",             // 54
    "ZM152",             // 55
    "ZM153",             // 56
    "ZM154",             // 57
    "PS",                // 58
    "FAN",               // 59
    "CPU_BOARD",         // 60
    "ZM190",             // 61
    "ZM158",             // 62
    "ZM164",             // 63
    "ZM164",             // 64
    "ZM160",             // 65
    "ZM161",             // 66
    "TOLVEK_PS",         // 67
    "TOLVEK_FAN",        // 68
    "WARDEL_BBU_PS",     // 69
    "BBU_SBS",           // 70
    "ZM169",             // 71
    "ZM198",             // 72
    "ZM156",             // 73
    "ZM155",             // 74
    "ZM147",             // 75
    "ZM170",             // 76
    "ZM159",             // 77
    "ZM171",             // 78
    "ZM172",             // 79
    "ZM157",             // 80
    "ZM162",             // 81
    "ZM163",             // 82
    "CPU_X86_SFF",       // 83
    "ZM185",             // 84
    "FAN",               // 85
    "Lunkett",           // 86
    "ZM180",             // 87
    "ZM180",             // 88
    "ZM178",             // 89
    "ZM179",             // 90
    "ZM186",             // 91
    "QUISSEL FAN",       // 92
    "QUISSEL FAN UNMG",  // 93
    "ZM183",             // 94
    "ZM177",             // 95
    "ZM173",             // 96
    "CPLD FAN",          // 97
    "CPU_X86_COMEX",     // 98
    "SYS_200G_PS",       // 99
    "ZM175",             // 100
    "ZM176",             // 101
    "ZM174",             // 102
    "UNKNOWN",           // 103
};

const char* const g_sys_type_names[SYSTEM_TYPE_COUNT] = {
    "ZM102",         // 0
    "ZM101",         // 1
    "ZM103",         // 2
    "ZM105",         // 3
    "TESSELAR_EVB",  // 4
    "WV_SWITCH",     // 5
    "ZM111",         // 6
    "ZM104",         // 7
    "ZM115",         // 8
    "ZM115_I2C0",    // 9
    "ZM106",         // 10
    "ZM107",         // 11
    "ZM108",         // 12
    "ZM117",         // 13
    "ZM118",         // 14
    "ZM119",         // 15
    "ZM125",         // 16
    "GEN_BOX",       // 17
    "ZM187",         // 18
    "ZM136",         // 19
    "ZM137",         // 20
    "ZM138",         // 21
    "ZM139",         // 22
    "QD_EVB",        // 23
    "ZM188",         // 24
    "ZM189",         // 25
    "ZM127",         // 26
    "ZM129",         // 27
    "ZM130",         // 28
    "QD_BABY",       // 29
    "ZM144",         // 30
    "ZM131",         // 31
    "QD_HOSKETX",    // 32
    "ZM132",         // 33
    "ZM145",         // 34
    "ZM146",         // 35
    "ZM153",         // 36
    "ZM154",         // 37
    "ZM190",         // 38
    "ZM158",         // 39
    "ZM165",         // 40
    "ZM166",         // 41
    "ZM167",         // 42
    "ZM168",         // 43
    "ZM169",         // 44
    "ZM198",         // 45
    "ZM156",         // 46
    "ZM155",         // 47
    "ZM147",         // 48
    "ZM170",         // 49
    "ZM159",         // 50
    "ZM171",         // 51
    "ZM172",         // 52
    "ZM157",         // 53
    "ZM185",         // 54
    "Lunkett",       // 55
    "ZM181",         // 56
    "ZM182",         // 57
    "ZM169",         // 58
    "ZM184",         // 59
    "ZM177",         // 60
    "ZM173",         // 61
    "ZM175",         // 62
    "ZM176",         // 63
    "ZM174",         // 64
    "UNDEFINED",     // 65
    "UNKNOWN",       // 66
};

const char* enum_value_name(int value, const char* const* names, int count) {
    if (value < 0) {
        return "UNKNOWN (NEGATIVE VALUE)";
    }
    if (names == nullptr || value >= count) {
        return "UNKNOWN";
    }
    return names[value];
}

const char* status_name(int status) {
    auto byte = static_cast<uint8_t>(status);
    if (byte > TAVIK_UNSPECIFIED_ERR) {
        byte = TAVIK_DEVICE_EXIST;
    }
    return g_status_names[byte];
}

const char* dev_type_name(int type) {
    return enum_value_name(type, g_dev_type_names, DEV_TYPE_COUNT);
}

const char* subsys_type_name(int type) {
    return enum_value_name(type, g_subsys_type_names, SUBSYSTEM_TYPE_COUNT);
}

const char* sys_type_name(int type) {
    return enum_value_name(type, g_sys_type_names, SYSTEM_TYPE_COUNT);
}

const char* isp_status_name(int status) {
    switch (static_cast<uint8_t>(status)) {
    case 0x30:
        return "ISP no Error";
    case 0x31:
        return "ISP Checksum Error";
    case 0x32:
        return "ISP Write to flash memory Error";
    case 0x33:
        return "ISP Incorrect image (incorrect SOH,EOF)";
    case 0x35:
        return "ISP Incorrect image checksum";
    case 0x36:
        return "ISP Busy";
    case 0x37:
        return "ISP Timeout";
    case 0x38:
        return "ISP Timeout1";
    case 0x39:
        return "Image Area Erase Error";
    case 0x3A:
        return "Pass-through received checksum error";
    case 0x3B:
        return "Pass-through received command incorrect";
    case 0x51:
        return "No in Programming Mode";
    default:
        return "Unknown status";
    }
}
