// The chassis slot rows and board device rows as the boards document them, written out in
// the documents' own notation, checked row by row against the catalogue.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/names.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

// Slot rows: name|subsystem type|bus id (hex)|flags (hex; a group listing several words
// leaves the choice per slot open, "a/b")|F fixed or P pluggable.
const std::map<uint32_t, std::string> k_given_slots = {
    {19,
     "MGMT2|23|6|176|P;S01|35|42|373/374/375|P;S02|35|43|373/374/375|P;"
     "S03|35|44|373/374/375|P;S04|35|45|373/374/375|P;S05|35|46|373/374/375|P;"
     "S06|35|47|373/374/375|P;S07|35|48|373/374/375|P;S08|35|49|373/374/375|P;"
     "S09|35|3a|373/374/375|P;S10|35|3b|373/374/375|P;S11|35|3c|373/374/375|P;"
     "S12|35|3d|373/374/375|P;S13|35|3e|373/374/375|P;S14|35|3f|373/374/375|P;"
     "S15|35|40|373/374/375|P;S16|35|41|373/374/375|P;S17|35|32|373/374/375|P;"
     "S18|35|33|373/374/375|P;L01|34|22|272/273/274/275/372|P;"
     "L02|34|23|272/273/274/275/372|P;L03|34|24|272/273/274/275/372|P;"
     "L04|34|25|272/273/274/275/372|P;L05|34|26|272/273/274/275/372|P;"
     "L06|34|27|272/273/274/275/372|P;L07|34|28|272/273/274/275/372|P;"
     "L08|34|29|272/273/274/275/372|P;L09|34|1a|272/273/274/275/372|P;"
     "L10|34|1b|272/273/274/275/372|P;L11|34|1c|272/273/274/275/372|P;"
     "L12|34|1d|272/273/274/275/372|P;L13|34|1e|272/273/274/275/372|P;"
     "L14|34|1f|272/273/274/275/372|P;L15|34|20|272/273/274/275/372|P;"
     "L16|34|21|272/273/274/275/372|P;L17|34|12|272/273/274/275/372|P;"
     "L18|34|13|272/273/274/275/372|P;L19|34|14|272/273/274/275/372|P;"
     "L20|34|15|272/273/274/275/372|P;L21|34|16|272/273/274/275/372|P;"
     "L22|34|17|272/273/274/275/372|P;L23|34|18|272/273/274/275/372|P;"
     "L24|34|19|272/273/274/275/372|P;L25|34|a|272/273/274/275/372|P;"
     "L26|34|b|272/273/274/275/372|P;L27|34|c|272/273/274/275/372|P;"
     "L28|34|d|272/273/274/275/372|P;L29|34|e|272/273/274/275/372|P;"
     "L30|34|f|272/273/274/275/372|P;L31|34|10|272/273/274/275/372|P;"
     "L32|34|11|272/273/274/275/372|P;L33|34|2a|272/273/274/275/372|P;"
     "L34|34|2b|272/273/274/275/372|P;L35|34|2c|272/273/274/275/372|P;"
     "L36|34|2d|272/273/274/275/372|P;FAN5|20|4a|474/475|P;FAN2|20|4a|474/475|P;"
     "FAN1|20|4b|474/475|P;FAN6|20|4b|474/475|P;FAN4|20|52|474/475|P;"
     "FAN7|20|52|474/475|P;FAN3|20|53|474/475|P;FAN8|20|53|474/475|P;PS2|8|5|176|P;"
     "PS4|8|5|176|P;PS6|8|5|176|P;PS8|8|5|176|P;PS10|8|5|176|P;PS1|8|6|176|P;"
     "PS3|8|6|176|P;PS5|8|6|176|P;PS7|8|6|176|P;PS9|8|6|176|P;"},
    {20,
     "MGMT2|23|6|176|P;S01|35|42|374/375|P;S02|35|43|374/375|P;S03|35|44|374/375|P;"
     "S04|35|45|374/375|P;S05|35|46|374/375|P;S06|35|47|374/375|P;S07|35|48|374/375|P;"
     "S08|35|49|374/375|P;S09|35|3a|374/375|P;L01|34|22|273/274/275|P;"
     "L02|34|23|273/274/275|P;L03|34|24|273/274/275|P;L04|34|25|273/274/275|P;"
     "L05|34|26|273/274/275|P;L06|34|27|273/274/275|P;L07|34|28|273/274/275|P;"
     "L08|34|29|273/274/275|P;L09|34|1a|273/274/275|P;L10|34|1b|273/274/275|P;"
     "L11|34|1c|273/274/275|P;L12|34|1d|273/274/275|P;L13|34|1e|273/274/275|P;"
     "L14|34|1f|273/274/275|P;L15|34|20|273/274/275|P;L16|34|21|273/274/275|P;"
     "L17|34|12|273/274/275|P;L18|34|13|273/274/275|P;FAN1|20|53|475|P;"
     "FAN2|20|52|475|P;FAN3|20|52|475|P;FAN4|20|53|475|P;PS1|8|6|176|P;PS2|8|5|176|P;"
     "PS3|8|6|176|P;PS4|8|5|176|P;PS5|8|6|176|P;PS6|8|5|176|P;"},
    {21,
     "MGMT2|23|6|176|P;S01|35|42|375|P;S02|35|43|375|P;S03|35|44|375|P;"
     "S04|35|45|375|P;S05|35|46|375|P;S06|35|47|375|P;L01|34|22|274/275|P;"
     "L02|34|23|274/275|P;L03|34|24|274/275|P;L04|34|25|274/275|P;L05|34|26|274/275|P;"
     "L06|34|27|274/275|P;L07|34|28|274/275|P;L08|34|29|274/275|P;L09|34|1a|274/275|P;"
     "L10|34|1b|274/275|P;L11|34|1c|274/275|P;L12|34|1d|274/275|P;FAN1|21|53|475|P;"
     "FAN2|21|53|475|P;FAN3|21|52|475|P;FAN4|21|52|475|P;PS1|8|6|176|P;PS2|8|5|176|P;"
     "PS3|8|6|176|P;PS4|8|5|176|P;"},
    {22,
     "MGMT2|23|6|176|P;S01|35|42|375|P;S02|35|43|375|P;S03|35|44|375|P;"
     "L01|34|22|275|P;L02|34|23|275|P;L03|34|24|275|P;L04|34|25|275|P;L05|34|26|275|P;"
     "L06|34|27|275|P;FAN1|21|53|475|P;FAN2|21|53|475|P;FAN3|21|52|475|P;"
     "FAN4|21|52|475|P;PS1|8|6|176|P;PS2|8|6|176|P;PS3|8|5|176|P;"},
    {29,
     "MGMT2|23|6|176|P;S01|35|42|375|P;S02|35|43|375|P;L01|34|22|275|P;"
     "L02|34|23|275|P;FAN1|46|52|475|P;FAN2|46|52|475|P;PS1|8|5|176|F;TB|44|2d|372|F;"},
    {32, "FAN1|45|4|170|P;FAN2|45|4|170|P;PS1|51|4|170|P;PS2|51|4|170|P;CPU_X86|52|10|0|F;"},
    {33, "FAN1|45|4|170|P;FAN2|45|4|170|P;PS1|51|4|170|P;PS2|51|4|170|P;CPU_X86|52|10|0|F;"},
    {36,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {39,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {44,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {46,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {47,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {49,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {50,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {58,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|58|a|100|P;PS2|58|a|100|P;"},
    {37,
     "CPU Brd|60|10|0|F;FAN1|59|b|100|P;FAN2|59|c|100|P;FAN3|59|d|100|P;"
     "FAN4|59|e|100|P;PS1|69|a|100|P;PS2|69|a|100|P;BBU1|70|a|100|P;BBU2|70|a|100|P;"},
    {40,
     "CPU Brd|60|10|0|F;MGMT2|64|6|161|P;S01|81|2f|261|P;S02|81|32|261|P;"
     "S03|81|36|261|P;S04|81|38|261|P;S05|81|39|261|P;S06|81|2e|261|P;S07|81|30|261|P;"
     "S08|81|31|261|P;S09|81|2c|261|P;S10|81|34|261|P;S11|81|33|261|P;S12|81|2b|261|P;"
     "S13|81|3f|261|P;S14|81|2a|261|P;S15|81|2d|261|P;S16|81|41|261|P;S17|81|40|261|P;"
     "S18|81|21|261|P;L01|82|3b|261|P;L02|82|3c|261|P;L03|82|15|261|P;L04|82|12|261|P;"
     "L05|82|13|261|P;L06|82|14|261|P;L07|82|19|261|P;L08|82|17|261|P;L09|82|18|261|P;"
     "L10|82|16|261|P;L11|82|3a|261|P;L12|82|3d|261|P;L13|82|1e|261|P;L14|82|20|261|P;"
     "L15|82|1b|261|P;L16|82|1c|261|P;L17|82|1a|261|P;L18|82|3e|261|P;"
     "FAN1|68|52|261|P;FAN2|68|55|261|P;FAN3|68|56|261|P;FAN4|68|53|261|P;"
     "FAN5|68|45|261|P;FAN6|68|50|261|P;FAN7|68|42|261|P;FAN8|68|4e|261|P;"
     "FAN9|68|43|261|P;FAN10|68|4f|261|P;FAN11|68|44|261|P;FAN12|68|51|261|P;"
     "FAN13|68|48|261|P;FAN14|68|4b|261|P;FAN15|68|49|261|P;FAN16|68|4c|261|P;"
     "FAN17|68|47|261|P;FAN18|68|4d|261|P;FAN19|68|46|261|P;FAN20|68|4a|261|P;"
     "PS1|67|5|176|P;PS2|67|5|176|P;PS3|67|5|176|P;PS4|67|5|176|P;PS5|67|5|176|P;"
     "PS6|67|6|176|P;PS7|67|6|176|P;PS8|67|6|176|P;PS9|67|6|176|P;PS10|67|6|176|P;"},
    {41,
     "CPU Brd|60|10|0|F;MGMT2|64|6|161|P;S01|81|2f|261|P;S02|81|32|261|P;"
     "S03|81|36|261|P;S04|81|38|261|P;S05|81|39|261|P;S06|81|2e|261|P;S07|81|30|261|P;"
     "S08|81|31|261|P;S09|81|2c|261|P;L01|82|3b|261|P;L02|82|3c|261|P;L03|82|15|261|P;"
     "L04|82|12|261|P;L05|82|13|261|P;L06|82|14|261|P;L07|82|19|261|P;L08|82|17|261|P;"
     "L09|82|18|261|P;FAN1|68|56|261|P;FAN2|68|53|261|P;FAN3|68|45|261|P;"
     "FAN4|68|50|261|P;FAN5|68|42|261|P;FAN6|68|4e|261|P;FAN7|68|43|261|P;"
     "FAN8|68|4f|261|P;FAN9|68|44|261|P;FAN10|68|51|261|P;FAN11|68|48|261|P;"
     "FAN12|68|4b|261|P;PS1|67|5|176|P;PS2|67|5|176|P;PS3|67|5|176|P;PS4|67|6|176|P;"
     "PS5|67|6|176|P;PS6|67|6|176|P;"},
    {42,
     "CPU Brd|60|10|0|F;MGMT2|64|6|161|P;S01|81|2f|261|P;S02|81|32|261|P;"
     "S03|81|36|261|P;S04|81|38|261|P;S05|81|39|261|P;S06|81|2e|261|P;L01|82|3b|261|P;"
     "L02|82|3c|261|P;L03|82|15|261|P;L04|82|12|261|P;L05|82|13|261|P;L06|82|14|261|P;"
     "FAN1|68|52|261|P;FAN2|68|55|261|P;FAN3|68|56|261|P;FAN4|68|53|261|P;"
     "FAN5|68|45|261|P;FAN6|68|50|261|P;FAN7|68|42|261|P;FAN8|68|4e|261|P;"
     "PS1|67|5|176|P;PS2|67|5|176|P;PS3|67|6|176|P;PS4|67|6|176|P;"},
    {43,
     "CPU Brd|60|10|0|F;MGMT2|64|6|161|P;S01|81|2f|261|P;S02|81|32|261|P;"
     "S03|81|36|261|P;L01|82|3b|261|P;L02|82|3c|261|P;L03|82|15|261|P;"
     "FAN1|68|52|261|P;FAN2|68|55|261|P;FAN3|68|56|261|P;FAN4|68|53|261|P;"
     "FAN5|68|45|261|P;FAN6|68|50|261|P;PS1|67|5|176|P;PS2|67|5|176|P;PS3|67|6|176|P;"
     "PS4|67|6|176|P;"},
    {45, ""},
    {51,
     "CPU Brd|83|10|0|F;FAN1|85|0|0|P;FAN2|85|0|0|P;FAN3|85|0|0|P;FAN4|85|0|0|P;"
     "PS1|58|4|100|P;PS2|58|4|100|P;"},
    {52, "CPU Brd|83|10|0|F;"},
    {54, "CPU Brd|83|10|0|F;"},
    {55, "CPU Brd|83|10|0|F;"},
    {56,
     "CPU Brd|98|0|0|F;MGMT2|88|6|161|P;S01|89|3c|261|P;S02|89|3d|261|P;"
     "S03|89|3e|261|P;S04|89|3f|261|P;S05|89|40|261|P;S06|89|37|261|P;S07|89|38|261|P;"
     "S08|89|39|261|P;S09|89|3a|261|P;S10|89|3b|261|P;S11|89|32|261|P;S12|89|33|261|P;"
     "S13|89|34|261|P;S14|89|35|261|P;S15|89|36|261|P;S16|89|2d|261|P;S17|89|2e|261|P;"
     "S18|89|2f|261|P;S19|89|30|261|P;S20|89|31|261|P;L01|90|28|261|P;L02|90|29|261|P;"
     "L03|90|2a|261|P;L04|90|2b|261|P;L05|90|2c|261|P;L06|90|23|261|P;L07|90|24|261|P;"
     "L08|90|25|261|P;L09|90|26|261|P;L10|90|27|261|P;L11|90|1e|261|P;L12|90|1f|261|P;"
     "L13|90|20|261|P;L14|90|21|261|P;L15|90|22|261|P;L16|90|19|261|P;L17|90|1a|261|P;"
     "L18|90|1b|261|P;L19|90|1c|261|P;L20|90|1d|261|P;PS1|91|13|261|P;PS2|91|13|261|P;"
     "PS3|91|13|261|P;PS4|91|14|261|P;PS5|91|14|261|P;PS6|91|14|261|P;PS7|91|15|261|P;"
     "PS8|91|15|261|P;PS9|91|16|261|P;PS10|91|16|261|P;PS11|91|16|261|P;"
     "PS12|91|17|261|P;PS13|91|17|261|P;PS14|91|17|261|P;PS15|91|18|261|P;"
     "PS16|91|18|261|P;"},
    {57,
     "CPU Brd|60|10|0|F;MGMT2|88|6|161|P;S01|89|3c|261|P;S02|89|3d|261|P;"
     "S03|89|3e|261|P;S04|89|3f|261|P;S05|89|40|261|P;L01|90|28|261|P;L02|90|29|261|P;"
     "L03|90|2a|261|P;L04|90|2b|261|P;L05|90|2c|261|P;PS1|91|13|176|P;PS2|91|13|176|P;"
     "PS3|91|13|176|P;PS4|91|14|176|P;"},
    {59,
     "CPU Brd|83|10|0|F;FAN1|85|0|100|P;FAN2|85|0|100|P;FAN3|85|0|100|P;"
     "FAN4|85|0|100|P;FAN5|85|0|100|P;FAN6|85|0|100|P;PS1|58|4|100|P;PS2|58|4|100|P;"},
    {60,
     "CPU Brd|98|0|0|F;FAN1|97|0|100|P;FAN2|97|0|100|P;FAN3|97|0|100|P;"
     "FAN4|97|0|100|P;FAN5|97|0|100|P;FAN6|97|0|100|P;PS1|99|4|100|P;PS2|99|4|100|P;"},
    {62,
     "CPU Brd|98|0|0|F;FAN1|97|0|100|P;FAN2|97|0|100|P;FAN3|97|0|100|P;"
     "FAN4|97|0|100|P;FAN5|97|0|100|P;FAN6|97|0|100|P;PS1|99|4|100|P;PS2|99|4|100|P;"},
    {61, "CPU Brd|83|10|0|F;"},
    {63,
     "CPU Brd|98|0|0|F;FAN1|97|0|100|P;FAN2|97|0|100|P;FAN3|97|0|100|P;PS1|99|4|100|P;"
     "PS2|99|4|100|P;"},
    {64,
     "CPU Brd|98|0|0|F;FAN1|97|0|100|P;FAN2|97|0|100|P;FAN3|97|0|100|P;"
     "FAN4|97|0|100|P;PS1|99|4|100|P;PS2|99|4|100|P;"},
};

// Device rows: name, device type, then LPC, FW, "no bus", or [FS] address [b<parent bus>]
// [rev>=N].
const std::map<uint32_t, std::string> k_given_devs = {
    {32, "FRU_EEPROM 24LC02 0x50; PS PS 0x00; FAN QD_FAN 0x00"},
    {36,
     "MAIN_SW PCA9548 0x76 b1; SW_4 PCA9548 0x72 b2; SW_3 PCA9548 0x73 b2; "
     "SW_2 PCA9548 0x74 b2; SW_1 PCA9548 0x75 b2; SW_5 PCA9548 0x72 b3; "
     "SW_8 PCA9548 0x73 b3; SW_7 PCA9548 0x74 b3; SW_6 PCA9548 0x75 b3; "
     "SW_10 PCA9548 0x74 b4; SW_9 PCA9548 0x75 b4; SW_11 PCA9548 0x70 b7; "
     "CPLD1_MGMT CPLD_MGMT 0x42 b91; CPLD2_MGMT CPLD_MGMT 0x43 b90; "
     "BYPASS_EEPROM 24LC32 0x56 b93; SYS_IMG_GUID 24LC32 0x51 b78; "
     "FRU_EEPROM 24LC32 0x51 b8; AMBIENT_TEMP LM75 0x49 b8; "
     "MGMT_MONITOR LTC4151 0x67 b92 rev>=1; DIMM_SPD_1 24LC02 0x1b b1; "
     "DIMM_SPD_2 24LC02 0x1c b1"},
    {45, "FRU_EEPROM 24LC02 0x50; FAN QD_FAN 0x00"},
    {49,
     "MAIN_SW PCA9548 0x70 b1; MEZZ_SW PCA9548 0x77 b1; QD QD 0x48 b2; "
     "CPLD_TOR CPLD_TOR LPC; CPLD_PORT1 CPLD_PORT FW; QSFP_TEMP1 LM75 0x4a b7; "
     "QSFP_TEMP2 LM75 0x49 b7; QSFP_TEMP3 LM75 0x4c b7; "
     "BOARD_MONITOR ADM1024 0x2e b7; CURR_MONITOR ADM1191 0x3f b7; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_MEZZ CPLD_MEZZ LPC; "
     "CPU_MEZZ_TEMP LM75 0x49 b14; CPU_MEZZ_VOLT_MONITOR MAX11603 0x6d b14; "
     "FW_DEV PSEUDO_FW FW"},
    {50,
     "MAIN_SW PCA9548 0x70 b1; MEZZ_SW PCA9548 0x77 b1; QD QD 0x48 b2; "
     "CPLD_TOR CPLD_TOR LPC; CPLD_PORT1 CPLD_PORT FW; CPLD_PORT2 CPLD_PORT FW; "
     "QSFP_TEMP1 LM75 0x4a b7; QSFP_TEMP2 LM75 0x49 b7; QSFP_TEMP3 LM75 0x4c b7; "
     "BOARD_MONITOR ADM1024 0x2e b7; CURR_MONITOR ADM1191 0x3f b7; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_MEZZ CPLD_MEZZ LPC; "
     "CPU_MEZZ_TEMP LM75 0x49 b14; CPU_MEZZ_VOLT_MONITOR MAX11603 0x6d b14; "
     "FW_DEV PSEUDO_FW FW"},
    {51, "FRU_EEPROM 24LC02 0x50; PS PS 0x00; FAN QD_FAN 0x00"},
    {52,
     "FRU_EEPROM 24LC32 0x51; CPU package Sensor CPU_PKG_SENSOR no bus; "
     "CPU Core Sensor CPU_CORE_SENSORS no bus"},
    {56,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "BOARD_MONITOR MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; QD QD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp LM75 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {57,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "BOARD_MONITOR MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; QD QD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp LM75 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {58, "FRU_EEPROM 24LC02 0x50; power-mon PMBUS_PS FS 0x58; FAN PMBUS_PS_FAN FS 0x58"},
    {59, "FAN WARDEL_FAN 0x00"},
    {60,
     "FRU_EEPROM 24LC32 0x51; CPU package Sensor CPU_PKG_SENSOR no bus; "
     "CPU Core Sensor CPU_CORE_SENSORS no bus"},
    {62,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "acdc-monitor1 MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; HDB HD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "acdc-monitor2 MAX11603_NP 0x6d b5; Ports AMB temp LM75 0x4a b7; "
     "FW_DEV PSEUDO_FW FW"},
    {63,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "MGMT_EXT_I2C_MUX_1 CPLD_MUX3 LPC; MGMT_EXT_I2C_MUX_2 CPLD_MUX3 LPC; "
     "MGMT_EXT_I2C_MUX_3 CPLD_MUX3 LPC; MGMT_EXT_I2C_MUX_4 CPLD_MUX3 LPC; "
     "CPLD1_MGMT CPLD_MGMT LPC; CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; "
     "CPLD_SWITCH_BRD2 CPLD_SW_BRD2 LPC; CPLD_SWB_BUFFER CPLD_SWB_BUFF LPC; "
     "KW KW 0x48 b91; asic1-volt-mon1 UCD9224 FS 0x27 b92; "
     "pwr-monitor LM5066 FS 0x15 b92; current-monitor1 DC_DC_48_12_BRICK FS 0x12 b92; "
     "QD-INTER QD-INTER 0x48 b95; pcie-switch PEX8724 0x38 b96; "
     "pcie-switch-temp LM90 FS 0x4c b96; acdc-monitor1 MAX11603_NP 0x6d b97; "
     "SWB AMB temp LM75 0x49 b8; FRU_EEPROM 24LC32 0x51 b8; "
     "SYS_IMG_GUID 24LC32 0x51 b84; Board AMB temp LM75 0x49 b17"},
    {64, ""},
    {65,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; HDB HD 0x48 b2; "
     "asic1-volt-mon1 UCD9224 FS 0x27 b3; asic1-volt-mon2 UCD9224 FS 0x41 b3; "
     "current-monitor1 DC_DC_48_12_BRICK FS 0x10 b4; pvc-monitor LM5066 FS 0x15 b4; "
     "acdc-monitor1 MAX11603_NP 0x6d b4; SFAN1_EEPROM 24LC32 0x50 b6; "
     "SFAN2_EEPROM 24LC32 0x50 b7; FRU_EEPROM 24LC32 0x51 b8; FAN1 QD_FAN 0x00; "
     "FAN2 QD_FAN 0x00; FW_DEV PSEUDO_FW FW"},
    {66,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; "
     "CPLD_PORT1 CPLD_PORT FW; HDB-1 HD 0x48 b2; HDB-2 HD 0x48 b3; "
     "current-monitor1 DC_DC_48_12_BRICK FS 0x10 b4; "
     "current-monitor2 DC_DC_48_12_BRICK FS 0x12 b4; pvc-monitor LM5066 FS 0x15 b4; "
     "acdc-monitor1 MAX11603_NP 0x6d b4; QSFP-ASIC1-1 LM75 0x49 b5; "
     "QSFP-ASIC1-2 LM75 0x4a b5; QSFP-ASIC1-3 LM75 0x4b b5; "
     "QSFP-ASIC2-1 LM75 0x4c b5; QSFP-ASIC2-2 LM75 0x4d b5; "
     "QSFP-ASIC2-3 LM75 0x4e b5; asic1-volt-mon1 UCD9224 FS 0x27 b6; "
     "asic1-volt-mon2 UCD9224 FS 0x41 b6; asic2-volt-mon1 UCD9224 FS 0x27 b7; "
     "asic2-volt-mon2 UCD9224 FS 0x41 b7; FRU_EEPROM 24LC32 0x51 b8; "
     "FW_DEV PSEUDO_FW FW"},
    {67, "FRU_EEPROM PMBUS_PS_TOLV_VPD FS 0x10; PS PMBUS_PS_TOLV FS 0x10"},
    {68,
     "FAN ADT7470 0x2e; LEDS_GP MCP23017 0x20; FRU_EEPROM 24LC02 0x50; "
     "pvc-monitor LM5066 FS 0x15"},
    {69,
     "FRU_EEPROM PMBUS_PS_VPD FS 0x58; power-mon PMBUS_PS_BBU FS 0x58; "
     "FAN PMBUS_PS_FAN FS 0x58; FRU_EEPROM_CUSTOM 24LC02 0x48"},
    {70, "FRU_EEPROM SBS_BBU_VPD FS 0x38; controller SBS_BBU FS 0x38"},
    {71,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "acdc-monitor1 MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; VLM VLM 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "acdc-monitor2 MAX11603_NP 0x6d b5; Ports AMB temp LM75 0x4a b7; "
     "FW_DEV PSEUDO_FW FW"},
    {72,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "BOARD_MONITOR MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; QD QD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp LM75 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {73,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "BOARD_MONITOR MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; QD QD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp LM75 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {74,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "BOARD_MONITOR MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; QD QD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp LM75 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {76,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; CPLD_PORT1 CPLD_PORT FW; "
     "acdc-monitor1 MAX11603 0x6d b15; Board AMB temp LM75 0x49 b17; VLM VLM 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "acdc-monitor2 MAX11603_NP 0x6d b5; Ports AMB temp LM75 0x4a b7; "
     "FW_DEV PSEUDO_FW FW"},
    {77,
     "S_BRD_CPLD_MUX CPLD_MUX1 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; acdc-monitor1 MAX11603 0x6d b15; "
     "Board AMB temp LM75 0x49 b17; HDB2 HD 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "acdc-monitor2 MAX11603_NP 0x6d b5; Ports AMB temp LM75 0x4a b7; "
     "FW_DEV PSEUDO_FW FW"},
    {78,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; acdc-monitor1 MAX11603_NP 0x6d b15; "
     "acdc-monitor2 MAX11603 0x64 b5; VLM VLM 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "Ports AMB temp TMP102 0x48 b7; Board AMB temp TMP102 0x49 b6; "
     "FW_DEV PSEUDO_FW FW"},
    {79,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; acdc-monitor1 MAX11603_NP 0x6d b15; "
     "VLM VLM 0x48 b2; ASICVoltMonitor1 UCD9224 FS 0x27 b5; "
     "ASICVoltMonitor2 UCD9224 FS 0x41 b5; acdc-monitor2 MAX11603 0x6d b5; "
     "Ports AMB temp LM75 0x4a b7; Board AMB temp LM75 0x4b b7; "
     "MGMT/FAN1 QD_FAN_2DRWR_FIX 0x00; MGMT/FAN2 QD_FAN_2DRWR_FIX 0x00; "
     "MGMT/FAN3 QD_FAN_2DRWR_FIX 0x00; MGMT/FAN4 QD_FAN_2DRWR_FIX 0x00; "
     "MGMT/PS1 PS_FIX 0x00; MGMT/PS2 PS_FIX 0x00; FW_DEV PSEUDO_FW FW"},
    {81,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; HDB2 HD 0x48 b2; "
     "asic1-volt-mon1 UCD9224 FS 0x27 b3; asic1-volt-mon2 UCD9224 FS 0x41 b3; "
     "current-monitor1 DC_DC_48_12_BRICK FS 0x10 b4; pvc-monitor LM5066 FS 0x15 b4; "
     "acdc-monitor1 MAX11603_NP 0x6d b4; SFAN1_EEPROM 24LC32 0x50 b6; "
     "SFAN2_EEPROM 24LC32 0x50 b7; FRU_EEPROM 24LC32 0x51 b8; FAN1 QD_FAN 0x00; "
     "FAN2 QD_FAN 0x00; FW_DEV PSEUDO_FW FW"},
    {82,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; "
     "CPLD_PORT1 CPLD_PORT FW; HDB2-1 HD 0x48 b2; HDB2-2 HD 0x48 b3; "
     "current-monitor1 DC_DC_48_12_BRICK FS 0x10 b4; "
     "current-monitor2 DC_DC_48_12_BRICK FS 0x12 b4; pvc-monitor LM5066 FS 0x15 b4; "
     "acdc-monitor1 MAX11603_NP 0x6d b4; QSFP-ASIC1-1 LM75 0x49 b5; "
     "QSFP-ASIC1-2 LM75 0x4a b5; QSFP-ASIC1-3 LM75 0x4b b5; "
     "QSFP-ASIC2-1 LM75 0x4c b5; QSFP-ASIC2-2 LM75 0x4d b5; "
     "QSFP-ASIC2-3 LM75 0x4e b5; asic1-volt-mon1 UCD9224 FS 0x27 b6; "
     "asic1-volt-mon2 UCD9224 FS 0x41 b6; asic2-volt-mon1 UCD9224 FS 0x27 b7; "
     "asic2-volt-mon2 UCD9224 FS 0x41 b7; FRU_EEPROM 24LC32 0x51 b8; "
     "FW_DEV PSEUDO_FW FW"},
    {83, "FRU_EEPROM 24LC32 0x51; CPU Core Sensor CPU_CORE_SENSORS no bus"},
    {84,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "CPLD_TOR CPLD_TOR LPC; CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; VLM VLM 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x27 b5; ASICVoltMonitor2 UCD9224 FS 0x41 b5; "
     "On-board inlet 1 LM75 0x4a b7; On-board outlet 1 LM75 0x4b b7; "
     "On-board inlet 2 LM75 0x4c b7; On-board outlet 2 LM75 0x4d b7; "
     "On-board inlet 3 LM75 0x4e b7; FRU_EEPROM 24LC32 0x51 b16; "
     "PRELLIX PRELLIX 0x7f b9"},
    {85, "FRU_EEPROM 24LC32 0x50; FAN WARDEL_FAN 0x00"},
    {86,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "CPLD_TOR CPLD_TOR LPC; CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; VLM VLM 0x48 b2; "
     "ASICVoltMonitor1 UCD9224 FS 0x41 b5; acdc-monitor1 MAX11603 0x6d b5; "
     "FRU_EEPROM 24LC32 0x51 b16; QUENTA QUENTA 0x7e b9"},
    {87,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX1 LPC; "
     "MGMT_EXT_I2C_MUX_1 CPLD_MUX3 LPC; MGMT_EXT_I2C_MUX_2 CPLD_MUX3 LPC; "
     "MGMT_EXT_I2C_MUX_3 CPLD_MUX3 LPC; MGMT_EXT_I2C_MUX_4 CPLD_MUX3 LPC; "
     "CPLD1_MGMT CPLD_MGMT LPC; CPLD_SWITCH_BRD CPLD_SWITCH_BRD LPC; "
     "CPLD_SWITCH_BRD2 CPLD_SW_BRD2 LPC; KW KW 0x48 b91; "
     "ASIC1 VoltMonitor1 TPS53679 0x70 b92; pwr-monitor LM5066 0x15 b92; "
     "pwr-monitor2 LM5066 0x5a b92; QD-THERM QD-THERM 0x48 b95; "
     "dcdc-monitor2 MAX11603_NP 0x6d b96; dcdc-monitor1 MAX11603_NP 0x6d b97; "
     "SWB AMB temp TMP102 0x49 b8; FRU_EEPROM 24LC32 0x51 b8; "
     "SYS_IMG_GUID 24LC32 0x51 b18; FAN1 CHASSIS_FAN LPC; FAN2 CHASSIS_FAN LPC; "
     "FAN3 CHASSIS_FAN LPC; FAN4 CHASSIS_FAN LPC; FAN5 CHASSIS_FAN LPC; "
     "FAN1_OTHER REMOTE_CHASSIS_FAN LPC; FAN2_OTHER REMOTE_CHASSIS_FAN LPC; "
     "FAN3_OTHER REMOTE_CHASSIS_FAN LPC; FAN4_OTHER REMOTE_CHASSIS_FAN LPC; "
     "FAN5_OTHER REMOTE_CHASSIS_FAN LPC"},
    {88, ""},
    {89,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; FTN FTN 0x48 b2; "
     "ASIC1 VoltMonitor1 TPS53679 0x70 b3; ASIC1 VoltMonitor2 TPS53679 0x71 b3; "
     "pvc-monitor LM5066 FS 0x15 b4; dcdc-monitor1 MAX11603_NP 0x6d b4; "
     "AMBIENT_TEMP TMP102 0x49 b6; FRU_EEPROM 24LC32 0x51 b8; FW_DEV PSEUDO_FW FW"},
    {90,
     "MODULE_I2C_MUX CPLD_MUX4 0x61; CPLD_MODULE CPLD_MODULE 0x61; FTN-1 FTN 0x48 b2; "
     "FTN-2 FTN 0x48 b3; pvc-monitor LM5066 FS 0x15 b4; "
     "pvc-monitor2 LM5066 FS 0x15 b5; ASIC1 VoltMonitor1 TPS53679 0x70 b4; "
     "ASIC1 VoltMonitor2 TPS53679 0x71 b4; ASIC2 VoltMonitor1 TPS53679 0x70 b5; "
     "ASIC2 VoltMonitor2 TPS53679 0x71 b5; AMBIENT_TEMP TMP102 0x49 b6; "
     "FRU_EEPROM 24LC32 0x51 b8; FW_DEV PSEUDO_FW FW"},
    {91, "FRU_EEPROM 24LC02 0x50; power-mon PMBUS_PS FS 0x58"},
    {94,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; CPLD_LED CPLD LED LPC; "
     "acdc-monitor1 MAX11603_NP 0x6d b15; acdc-monitor2 MAX11603 0x64 b5; "
     "VLM VLM 0x48 b2; ASIC VoltMonitor1 TPS53679 FS 0x70 b5; "
     "ASIC VoltMonitor2 TPS53679 FS 0x71 b5; FAN Board AMB temp TMP102 0x49 b7; "
     "Front AMB temp TMP102 0x4a b7; FW_DEV PSEUDO_FW FW"},
    {95,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; CPLD_LED CPLD LED LPC; "
     "acdc-monitor1 MAX11603_NP 0x6d b15; acdc-monitor2 MAX11603_NP 0x64 b5; "
     "FTN FTN 0x48 b2; ASIC VoltMonitor1 TPS53679 FS 0x70 b5; "
     "ASIC VoltMonitor2 TPS53679 FS 0x71 b5; FAN Board AMB temp TMP102 0x49 b7; "
     "Front AMB temp TMP102 0x4a b7"},
    {96,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b16; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; VLM VLM 0x48 b2; "
     "acdc-monitor1 MAX11603_NP 0x6d b15; acdc-monitor2 MAX11603 0x6d b5; "
     "ASIC VoltMonitor1 TPS53679 FS 0x70 b5; ASIC VoltMonitor2 TPS53679 FS 0x71 b5; "
     "Ports AMB temp LM75 0x4a b7; Board AMB temp LM75 0x4b b7; "
     "MGMT/FAN1 QD_FAN_2DRWR_FIX 0x00; MGMT/FAN2 QD_FAN_2DRWR_FIX 0x00; "
     "MGMT/FAN3 QD_FAN_2DRWR_FIX 0x00; MGMT/FAN4 QD_FAN_2DRWR_FIX 0x00; "
     "MGMT/PS1 PS_FIX 0x00; MGMT/PS2 PS_FIX 0x00; FW_DEV PSEUDO_FW FW"},
    {97, "FAN CHASSIS_FAN LPC"},
    {98,
     "FRU_EEPROM 24LC32 0x50; CPU package Sensor CPU_PKG_SENSOR no bus; "
     "CPU Core Sensor CPU_CORE_SENSORS no bus; COMEX Ambient Sensor TMP102 0x49 b15; "
     "COMEX VoltMonitor1 TPS53679 FS 0x58 b15; COMEX VoltMonitor2 TPS53679 FS 0x61 b15"},
    {99, "FRU_EEPROM 24LC32 0x50; power-mon PMBUS_PS FS 0x58; FAN PMBUS_PS_FAN FS 0x58"},
    {100,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; CPLD_LED CPLD LED LPC; "
     "acdc-monitor1 MAX11603_NP 0x6d b15; acdc-monitor2 MAX11603_NP 0x64 b5; "
     "VLM2 VLM 0x48 b2; ASIC VoltMonitor1 TPS53679 FS 0x70 b5; "
     "ASIC VoltMonitor2 TPS53679 FS 0x71 b5; FAN Board AMB temp TMP102 0x49 b7; "
     "Front AMB temp TMP102 0x4a b7"},
    {101,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; CPLD_PORT CPLD_PORT LPC; "
     "CPLD_GBOX CPLD GearBox LPC; acdc-monitor1 MAX11603_NP 0x6d b15; "
     "acdc-monitor2 MAX11603 0x6d b5; VLM2 VLM 0x48 b2; "
     "ASIC VoltMonitor1 TPS53679 FS 0x70 b5; ASIC VoltMonitor2 TPS53679 FS 0x71 b5; "
     "GB VoltMonitor1 TPS53679 FS 0x72 b5; GB VoltMonitor2 TPS53679 FS 0x73 b5; "
     "FAN Board AMB temp TMP102 0x49 b7; Front AMB temp TMP102 0x4a b7; "
     "Gearbox Sensors GearBox_Temp FW"},
    {102,
     "S_BRD_CPLD_MUX CPLD_MUX2 LPC; M_BRD_CPLD_MUX CPLD_MUX2 LPC; "
     "FRU_EEPROM 24LC32 0x51 b8; CPLD_TOR CPLD_TOR LPC; "
     "CPLD_SWB_UNIFIED CPLD_SWB_UNIFIED LPC; CPLD_LED CPLD LED LPC; "
     "acdc-monitor1 MAX11603_NP 0x6d b15; acdc-monitor2 MAX11603_NP 0x64 b5; "
     "VLM2 VLM 0x48 b2; ASIC VoltMonitor1 TPS53679 FS 0x70 b5; "
     "ASIC VoltMonitor2 TPS53679 FS 0x71 b5; FAN Board AMB temp TMP102 0x49 b7; "
     "Front AMB temp TMP102 0x4a b7"},
    {103, ""},
};

// Cuts s at each occurrence of sep and returns the pieces in order. Empty pieces at the front or
// in the middle are kept, so "a;;b" gives "a", "" and "b", but a separator at the very end only
// closes the last piece: "a;b;" and "a;b" both give two. Both tests rely on that, as slot text
// ends in ";" and device text has no closing separator.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    // System 45 and boards 64, 88 and 103 have empty text. They come back as an empty list, not as
    // a list with one empty row, so the tests expect a count of zero for them.
    if (s.empty())
        return out;
    size_t pos = 0;
    for (;;) {
        // With "23|6" and "|", the first pass finds the bar at 2 and takes "23"; the second starts
        // at 3, finds nothing and takes the rest, "6".
        size_t next = s.find(sep, pos);
        // On the last piece next is npos, so the length passed is far larger than what is left.
        // substr cuts it at the end of the string, which is why the tail needs no branch of its
        // own.
        out.push_back(s.substr(pos, next - pos));
        // This test has to come after the push and before pos moves on: the tail is already
        // stored, and adding to npos would wrap pos round to a small offset and start the scan
        // over.
        if (next == std::string::npos)
            break;
        // Steps over the whole separator, which is two characters for "; ". After a closing
        // separator pos equals s.size(), which find and substr both accept, and the next piece is
        // then "". sep must not be empty: find would match at pos each time, pos would stand still
        // and the loop would not end.
        pos = next + sep.size();
    }
    // Drops the one empty piece that a closing separator leaves behind. Only one is removed, so
    // text ending in ";;" still yields an empty last row, and that shows up as a wrong row count
    // instead of passing unnoticed.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Gives the form the slot text uses for bus ids and flags: lower case, no 0x and no leading zeros,
// so 0x3A becomes "3a", 6 becomes "6" and 0 becomes "0". The results are compared as strings, so
// given rows must be written in exactly this form; "3A" or "06" would not match.
std::string hex(uint32_t v) {
    // A 32-bit value needs at most eight hex digits and the terminator, so snprintf never has to
    // cut the text here.
    char buf[16];
    snprintf(buf, sizeof(buf), "%x", v);
    return buf;
}

// A catalogue device row in the documents' notation.
std::string notation(const i2c_dev_desc& r) {
    // Each form starts with the name and the type name. Some type names contain a space, such as
    // "CPLD LED", and so do some device names, so a row cannot be taken apart again at its spaces.
    // The caller therefore compares the whole text.
    std::string s = std::string(r.name) + " " + dev_type_name(int(r.type)) + " ";
    char buf[32];
    // The bus type decides how much of the row is shown. LPC, FW and no-bus rows return at once,
    // so their address and minimum revision never reach the text, and a difference in those fields
    // does not fail the comparison. The other bus types go on to the address below.
    switch (r.bus_type) {
    case BUS_TYPE_LPC:
        // The usual base 0x2500 is left unsaid. Another base is spelled out, for example "LPC at
        // 2600", which no given row contains, so a device moved to another window fails the test
        // and the message shows where it went.
        return s + (r.bus_id == 0x2500 ? "LPC" : "LPC at " + hex(r.bus_id));
    case BUS_TYPE_FW:
        return s + "FW";
    case BUS_TYPE_NONE:
        return s + "no bus";
    case BUS_TYPE_FS:
        // FS only adds a prefix and then shares the address code with the default case, so this
        // case must break, not return: the expected text is, for example, "FS 0x58".
        s += "FS ";
        break;
    // Bus types not named above get the plain address form with no prefix, so the text does not
    // tell them apart from one another.
    default:
        break;
    }
    // Padded to two digits because the given rows write address zero as "0x00". With a plain %x
    // the fan and supply rows that have no address of their own would come out as "0x0" and fail.
    snprintf(buf, sizeof(buf), "0x%02x", r.slave_addr);
    s += buf;
    // The parent bus is decimal here ("b91"), unlike the bus ids of the slot rows, which are hex.
    // Bus 0 is left out, so a given row without a b part states that the catalogue holds 0, not
    // that the bus is unchecked.
    if (r.bus_id != 0)
        s += " b" + std::to_string(r.bus_id);
    // Zero means no lower limit on the hardware revision and is left out. An unexpected limit in
    // the catalogue therefore adds text to the row and fails the match.
    if (r.min_hw_rev != 0)
        s += " rev>=" + std::to_string(r.min_hw_rev);
    // The MGMT_MONITOR row of board 36, with address 0x67, bus 92 and minimum revision 1, ends up
    // as "MGMT_MONITOR LTC4151 0x67 b92 rev>=1". The parts must stay in this order, as the given
    // text is not normalised.
    return s;
}

// Looks up each given system in the catalogue, splits its text into rows and then into fields, and
// compares field by field at the same index. The order of the rows is part of the check: system 19
// lists FAN5 before FAN2, and a sorted catalogue table would fail.
TEST(CatalogueGiven, SlotRowsOfEverySystem) {
    // Guards the given table itself. A map built from a list with a repeated key silently keeps
    // just one of the entries, so a mistyped system number could drop a chassis from the test; the
    // count exposes that. Change it whenever a system is added or removed.
    EXPECT_EQ(k_given_slots.size(), 33u);
    for (const auto& [sys, text] : k_given_slots) {
        // Value-initialised for each system, so no count or pointer from the previous lookup can
        // be mistaken for this one's answer.
        system_extra_info d{};
        // A failed lookup has to end the test, because the count and the table pointer in d are
        // used next. The map is walked in ascending key order, whatever the order in the source,
        // so systems with higher numbers go unchecked until this one passes.
        ASSERT_EQ(get_system_extra_info(sys, &d), TAVIK_OK) << sys;
        std::vector<std::string> rows = split(text, ";");
        // Must be an ASSERT: the loop below runs over the given rows and indexes the catalogue's
        // table with the same i, so a shorter table would be read past its end. It also catches
        // extra catalogue rows, which the loop would never reach.
        ASSERT_EQ(d.num_of_slots, rows.size()) << sys;
        for (size_t i = 0; i < rows.size(); ++i) {
            // "S01|35|42|375|P" becomes the five fields "S01", "35", "42", "375" and "P".
            std::vector<std::string> f = split(rows[i], "|");
            // Protects the accesses up to f[4] below. A given row with a missing bar or a missing
            // last field stops the test here and is printed, so the fault is seen to lie in the
            // text and not in the catalogue.
            ASSERT_EQ(f.size(), 5u) << rows[i];
            const subsystem_slot& s = d.slots[i];
            std::string where = "system " + std::to_string(sys) + " row " + std::to_string(i);
            // f[0] is a std::string, so this compares characters, not addresses. From here on the
            // checks are EXPECTs, so one run reports all the wrong fields of a system, each with
            // its system and row number.
            EXPECT_EQ(s.name, f[0]) << where;
            // The subsystem type is decimal in the given text while the next field is hex. In
            // "S01|35|42" the type is 35 but the bus id is 0x42, which is 66; mixing up the two
            // bases is the easy mistake when adding rows.
            EXPECT_EQ(std::to_string(s.subsystem_type), f[1]) << where;
            EXPECT_EQ(hex(s.bus_id), f[2]) << where;
            // Starts false so that a slot passes only if at least one listed word matches.
            bool flags_ok = false;
            // Each choice is a complete flags word, not a mask. For "373/374/375" a slot holding
            // 0x374 matches the second choice, while 0x376 matches none although it shares bits
            // with all three. A field without a slash gives a single choice and so demands that
            // exact value.
            for (const std::string& choice : split(f[3], "/"))
                flags_ok |= hex(s.flags) == choice;
            // EXPECT_TRUE alone would only say that a bool was false, so the message adds the word
            // found and the choices allowed.
            EXPECT_TRUE(flags_ok) << where << " flags " << hex(s.flags) << " not in " << f[3];
            // Only the low byte of is_detachable counts: zero there means fixed, and a value such
            // as 0x100 is still fixed. On the given side only "F" means fixed, and any other
            // letter is taken as pluggable.
            EXPECT_EQ((s.is_detachable & 0xFF) == 0, f[4] == "F") << where;
        }
    }
}

// Checks the device table of each board, also in row order. Unlike the slot test it does not parse
// the given text into fields; it turns each catalogue row into text with notation() and compares
// the two strings, so a failure prints both rows in full.
TEST(CatalogueGiven, DeviceRowsOfEveryBoard) {
    // Serves the same purpose as the count in the slot test: a board number entered twice would
    // leave 49 entries and fail here.
    EXPECT_EQ(k_given_devs.size(), 50u);
    for (const auto& [board, text] : k_given_devs) {
        subsystem_devs_info d{};
        board_settings s{};
        // The boards are looked up with SUBSYS_UNKNOWN, so the given table needs only the board
        // number as its key. The settings are received because the call takes a place for them,
        // but this test compares none of their fields.
        ASSERT_EQ(st_lookup_subsystem_devs_info(board, SUBSYS_UNKNOWN, &d, &s), TAVIK_OK) << board;
        // The separator includes the space. Splitting at ";" alone would leave a blank at the
        // start of each row after the first, and none of those would equal what notation() builds.
        std::vector<std::string> rows = split(text, "; ");
        // Ends the test on a count mismatch before d.devs is indexed by the number of given rows.
        // For a board with empty text both sides must be zero and the loop is skipped.
        ASSERT_EQ(d.num_of_devs, rows.size()) << board;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(notation(d.devs[i]), rows[i]) << "board " << board << " row " << i;
    }
}

// Chassis and boards that the documents list under one heading share one table; a copy
// would let them drift apart.
TEST(CatalogueGiven, SharedTables) {
    // Returns the address of the slot table, so the comparisons below ask whether two systems use
    // the very same table. Equal contents are not enough; the row tests above already cover those
    // and would pass for a copy too.
    auto slots = [](uint32_t sys) {
        system_extra_info d{};
        // This has to be an EXPECT: ASSERT_EQ leaves the function with a bare return, which does
        // not compile in a lambda that returns a value. A failed lookup still marks the test as
        // failed, even if the two pointers compared afterwards happen to be equal.
        EXPECT_EQ(get_system_extra_info(sys, &d), TAVIK_OK) << sys;
        return d.slots;
    };
    // The same for device tables, keyed by board number. These are not the system numbers used
    // above: 57 as a system and 57 as a board are separate entries in the two given tables.
    auto devs = [](uint32_t board) {
        subsystem_devs_info d{};
        board_settings s{};
        EXPECT_EQ(st_lookup_subsystem_devs_info(board, SUBSYS_UNKNOWN, &d, &s), TAVIK_OK) << board;
        return d.devs;
    };
    // All eight are held against system 36, so any two of them share a table as well; 36 itself is
    // in the list and checks that two lookups give the same address. System 37 is left out because
    // its supplies have another type and it has two more slots, BBU1 and BBU2.
    for (uint32_t sys : {36u, 39u, 44u, 46u, 47u, 49u, 50u, 58u})
        EXPECT_EQ(slots(sys), slots(36)) << sys;
    EXPECT_EQ(slots(60), slots(62));
    // The one pair that must differ. The given rows of 32 and 33 are identical, so the slot test
    // cannot tell whether they share a table; only this line notices if the two are merged.
    EXPECT_NE(slots(32), slots(33));
    // Boards 56, 57 and 73 must all use one table, and comparing both others with 56 is enough to
    // show it. Boards 72 and 74 have the same given text, but nothing here requires them to share
    // it.
    EXPECT_EQ(devs(57), devs(56));
    EXPECT_EQ(devs(73), devs(56));
    EXPECT_EQ(devs(102), devs(100));
    // Boards 51 and 32 have the same three rows: the EEPROM, PS and FAN. An edit to the shared
    // table changes both boards, so a change meant for one of them needs a table of its own, and
    // this line must then change with it.
    EXPECT_EQ(devs(51), devs(32));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
