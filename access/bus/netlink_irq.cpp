// The netlink interrupt client: messages to and from the kernel interrupt service, and the
// names and capability groups of the interrupt mask.

#include "access/bus/netlink_irq.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/names.h"
#include "host/host.h"
#include "tree/catalogue.h"

namespace {

const char* errtext() {
    return strerror(errno);
}

// Copies four bytes in host byte order, which is what netlink headers use; the copy avoids an
// unaligned read from the byte buffer.
uint32_t le32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint16_t le16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Types whose payload the client never reads: the header alone is a whole message.
bool header_only_type(uint16_t type) {
    // Every code between the two ends counts. A type in this range must also return from the
    // switch in system_interrupts_rx_handler, because the event copied after that switch is not
    // guaranteed to be present for it.
    return type >= SYS_IRQ_NL_HANDLER_ERR && type <= SYS_IRQ_NL_FALSE_ALARM;
}

// Entry i is the set of mask bits behind capability bit i, and the same i picks the text in
// kCapNames, so the two tables must keep the same order. The value 0x3 at index 3, for example,
// ties mask bits 0 and 1 to capability 0x8.
constexpr uint64_t kCapGroups[IRQ_CAP_GROUPS] = {
    0x7000001c00000,
    0xc0000000003000,
    0x3800000e000000,
    0x3,
    0x30000000000c000,
    0xc00000000030000,
    0x30000000000c0000,
    0x400,
    0x40000800,
    0x80000000,
    0x4,
    0x380,
    0x1f00100000,
    0x1c0000200000,
    0x3e010000000,
    0xe00020000000,
    0x78,
    0xc000000000000000,
};

// Indexed by the name field of digest_row, not by mask bit. The two agree for the first 20 entries
// and then part: mask bit 32 uses entry 20. Moving an entry means changing digest_rows as well.
const char* const kLineNames[INT_LINE_NAMES] = {
    "Interrupt PSs 1'",
    "Interrupt PSs 2'",
    "Interrupt Mezz Pwr Good",
    "Interrupt Aggregation",
    "CPLD 2",
    "CPLD 3",
    "CPLD 4",
    "Interrupt Board 1",
    "Interrupt Board 2",
    "Interrupt Board 3",
    "ASIC",
    "HA Int",
    "Present PSs' 1",
    "Present PSs' 2",
    "Interrupt PSs' AC Good 1",
    "Interrupt PSs' AC Good 2",
    "Interrupt PSs' DC Good 1",
    "Interrupt PSs' DC Good 2",
    "Interrupt PSs' Temperatures'Alarm 1",
    "Interrupt PSs' Temperatures'Alarm 2",
    "Present Leafs' 1_8",
    "Present Leafs' 9_16",
    "Present Leafs' 17_24",
    "Present Leafs' 25_32",
    "Present Leafs' 33_36",
    "Present Spines' 1_8",
    "Present Spines' 9_16",
    "Present Spines' 17_18",
    "Present Fans' 1_8",
    "Present Fans' 9_16",
    "Present Fans' 16_20",
    "Interrupt Fans' 1_8",
    "Interrupt Fans' 9_16",
    "Interrupt Fans' 16_20",
    "Interrupt Leafs' 1_8",
    "Interrupt Leafs' 9_16",
    "Interrupt Leafs' 17_24",
    "Interrupt Leafs' 25_32",
    "Interrupt Leafs' 33_36",
    "Interrupt Spines' 1_8",
    "Interrupt Spines' 9_16",
    "Interrupt Spines' 17_18",
    "HA Int far end",
    "Watchdog",
    "PS1 alert",
    "PS2 alert",
};

const char* const kCapNames[INT_CAP_NAMES] = {
    "Present FAN signals capability",
    "Present PS signals capability",
    "Interrupt from FAN signals capability",
    "Interrupt from PS signals capability",
    "Interrupt PS AC good signals capability",
    "Interrupt PS DC good signals capability",
    "Interrupt temperature alarm signals capability",
    "Interrupt from ASIC signals capability",
    "Interrupt HA signals capability",
    "Interrupt watchdog signals capability",
    "Interrupt from mezzanine signals capability",
    "Interrupt from board signals capability",
    "Present leaf signals capability",
    "Present spine signals capability",
    "Interrupt from leaf signals capability",
    "Interrupt from spine signals capability",
    "Aggregation signals capability",
};

void add(std::vector<std::string>& v, const char* name) {
    v.emplace_back(name);
}

// "<prefix><n><suffix>" for n in [first, last]; `width` 2 pads with a zero.
void add_range(std::vector<std::string>& v, const char* prefix, int first, int last, const char* suffix,
               int width = 1) {
    char text[64];
    // Both ends are included. With width 2, number 7 becomes "07" and 12 stays "12"; with width 1
    // nothing is padded.
    for (int n = first; n <= last; ++n) {
        snprintf(text, sizeof(text), "%s%0*d%s", prefix, width, n, suffix);
        v.emplace_back(text);
    }
}

// Builds the signal names in numeric order: a name's position in the vector is the value that
// int_signal_name looks up. Inserting or removing a name shifts the number of each one after it,
// so new names can only go at the end without disturbing others.
std::vector<std::string> build_signal_names() {
    std::vector<std::string> v;
    v.reserve(INT_SIGNAL_NAMES);
    for (const char* n : {"none_sig", "aggr_m_mezz_int", "aggr_m_mezz_pg_int"})
        add(v, n);
    add_range(v, "aggr_m_mezz_main_brd_int", 1, 3, "");
    for (const char* n : {"qd_reg",          "wd_",
                          "fan_prsnt_int",   "ps_int",
                          "pg_int",          "board_int_reg_1",
                          "board_int_reg_2", "pg_1_8_aux",
                          "pg_1_8_qd",       "pg_3_3_aux",
                          "pg_3_3_qd",       "pg_vcore",
                          "pg_1_2",          "pg_5",
                          "pg_x86",          "qsfp_oc",
                          "usb_oc",          "qsfp_int",
                          "adm_int",         "adm_term",
                          "ucd_3_3_alert",   "ucd_vcore_alert",
                          "curr_alert_12",   "temp_sens_x49",
                          "temp_sens_x4a",   "temp_sens_x4c",
                          "asic_health0",    "asic_health1",
                          "asic_temp_warn",  "asic_temp_shutdown",
                          "asic_fan_err "})
        add(v, n);
    // There are 37 names before this point, 0 to 36, so ps1_prsnt is signal 37 and ps12_prsnt is
    // 48; the next range starts at 49.
    add_range(v, "ps", 1, 12, "_prsnt");
    add_range(v, "ps", 1, 12, "_pg_fru_dc_ok");
    add_range(v, "ps", 1, 12, "_temp_alarm");
    add_range(v, "fan", 1, 20, "_prsnt");
    for (const char* n :
         {"pw_good_0_85 ", "pw_good_1_05_cpu", "pw_good_1_05_pch", "pw_good_ddr", "pw_good_vcc5_a",
          "ts_dimm_a", "ts_dimm_b", "x86_hot", "pch_hot", "temp_sens_mezz", "cpu_fatal_err", "lpc_int"})
        add(v, n);
    add_range(v, "wd", 1, 4, "_int");
    // Leaf and spine numbers are padded here, so the first is "leaf01_prsnt", at 109, whereas the
    // supplies and fans above are written without a zero.
    add_range(v, "leaf", 1, 36, "_prsnt", 2);
    add_range(v, "spine", 1, 18, "_prsnt", 2);
    add_range(v, "leaf", 1, 36, "_int", 2);
    add_range(v, "spine", 1, 18, "_int", 2);
    for (const char* n : {"leaf_aggr_int", "spine_fan_aggr_int", "leaf_aggr_prsnt", "spine_fan_aggr_prsnt",
                          "ps_aggr_pwr_temp_prsnt", "mate_mgmt_prsnt"})
        add(v, n);
    add_range(v, "ps", 1, 12, "_pg_fru_ac_ok");
    add(v, "aggr_main_brd_pg_int");
    add_range(v, "aggr_main_brd_int", 1, 3, "");
    for (const char* n : {"temp_sens_main_brd", "pg_kw3", "pg_12"})
        add(v, n);
    add_range(v, "ps", 1, 12, "_alert");
    for (const char* n : {"asic2_health0",
                          "asic2_health1",
                          "asic2_temp_warn",
                          "asic2_temp_shutdown",
                          "pg_48",
                          "pg_3_3_a",
                          "pg_1_8_qd2",
                          "pg_3_3_qd2",
                          "pg_vcore_qd2",
                          "pg_1_2_qd2",
                          "pg_12_qd2",
                          "pg_1_2_qd",
                          "pg_vcore_qd",
                          "pg_1_2_kw",
                          "pg_0_9_kw",
                          "pg_1_8_kw",
                          "pg_3_3_kw",
                          "pg_3_3_chassis",
                          "pg_0_9_a_pex",
                          "pg_0_9_pex",
                          "pg_1_8_pex",
                          "pg_v1p8_s",
                          "qsfp_temp_alert",
                          "qd1ucd1_smb_alert",
                          "qd1ucd2_smb_alert",
                          "qd2ucd1_smb_alert",
                          "qd2ucd2_smb_alert",
                          "fan_aggr_prsnt",
                          "fan_aggr_int",
                          "ps_aggr_prsnt",
                          "ps_aggr_dc_good",
                          "ps_aggr_ac_good",
                          "ps_aggr_alert",
                          "spine_aggr_prsnt",
                          "spine_aggr_int",
                          "temp_critical_mb",
                          "temp_over_mb"})
        add(v, n);
    // Fan interrupts lie far from the fan presence names: fan1_prsnt is 73, while fan1_int is 291.
    add_range(v, "fan", 1, 20, "_int");
    for (const char* n : {"hotswap_smb_alert", "remote_role_change", "int_from_local_aggr",
                          "ha_int_to_far_event", "pg_hot_swp"})
        add(v, n);
    add_range(v, "se_error", 0, 2, "");
    for (const char* n :
         {"se_ierr", "se_mcerr", "pw_good_12", "pw_good_1", "pw_good_1_5", "pw_good_3_3", "pw_good_1_07",
          "pw_good_vccp", "doorbell", "spine19_prsnt", "spine20_prsnt", "spine19_int", "spine20_int"})
        add(v, n);
    // Supplies 13 to 16 do not continue the earlier ranges: ps13_prsnt is 332, not 49. A signal
    // number therefore cannot be worked out from the supply number with one formula. The last
    // name, ps16_alert, is 351.
    add_range(v, "ps", 13, 16, "_prsnt");
    add_range(v, "ps", 13, 16, "_pg_fru_dc_ok");
    add_range(v, "ps", 13, 16, "_temp_alarm");
    add_range(v, "ps", 13, 16, "_pg_fru_ac_ok");
    add_range(v, "ps", 13, 16, "_alert");
    return v;
}

// Gives the names as C strings, built once on first use; the language makes that initialization
// safe when several threads arrive together.
const std::vector<const char*>& signal_names() {
    // Must be initialized before the pointer list and never change afterwards: the pointers refer
    // to the characters inside these strings, and growing the vector could move them.
    static const std::vector<std::string> texts = build_signal_names();
    static const std::vector<const char*> names = [] {
        std::vector<const char*> p;
        for (const auto& t : texts)
            p.push_back(t.c_str());
        return p;
    }();
    return names;
}

// The mask bit of each digest line, in the order the digest prints them, with the line's
// name; a summary bit gates the group that follows it.
struct digest_row {
    int bit;
    int name;
    int gate;  // -1: always
};

// Lists the digest lines in print order, which is not bit order. Bits 20, 21, 28 and 29 get no
// line of their own and serve only as gates for the detail bits.
std::vector<digest_row> digest_rows() {
    std::vector<digest_row> rows;
    for (int b = 0; b <= 13; ++b)
        rows.push_back({b, b, -1});
    // Bits 54 and 55 reuse the names of bits 12 and 13, so the same text can appear twice for one
    // mask.
    rows.push_back({54, 12, -1});
    rows.push_back({55, 13, -1});
    for (int b = 14; b <= 19; ++b)
        rows.push_back({b, b, -1});
    // Bits 32 to 36 map to names 20 to 24 and print only when bit 20 is set; the groups below
    // follow the same scheme with their own offsets and gates.
    for (int b = 32; b <= 36; ++b)
        rows.push_back({b, 20 + b - 32, 20});
    for (int b = 42; b <= 44; ++b)
        rows.push_back({b, 25 + b - 42, 21});
    // Here the name index runs ahead of the bit by 6: bit 22 uses name 28 and bit 27 uses name 33.
    for (int b = 22; b <= 27; ++b)
        rows.push_back({b, 28 + b - 22, -1});
    for (int b = 37; b <= 41; ++b)
        rows.push_back({b, 34 + b - 37, 28});
    for (int b = 45; b <= 47; ++b)
        rows.push_back({b, 39 + b - 45, 29});
    // The remaining bits are scattered, so each is paired with its name by hand.
    rows.push_back({30, 42, -1});
    rows.push_back({31, 43, -1});
    rows.push_back({62, 44, -1});
    rows.push_back({63, 45, -1});
    return rows;
}

bool bit_set(uint64_t mask, int bit) {
    // The bit must be 0 to 63; shifting a 64-bit value further is undefined.
    return (mask >> bit) & 1;
}

}  // namespace

// Names for the trace lines. The first entry is the protocol number and the others are message
// types; a value absent from the table is shown by nl_type_name as its number.
const nl_type_entry g_sys_irq_nl_types[] = {
    {NETLINK_SYS_IRQ_SOCK, "NETLINK_SYS_IRQ_SOCK"}, {SYS_IRQ_NL_CONTROL, "SYS_IRQ_NL_CONTROL"},
    {SYS_IRQ_NL_REGISTER, "SYS_IRQ_NL_REGISTER"},   {SYS_IRQ_NL_UNREGISTER, "SYS_IRQ_NL_UNREGISTER"},
    {SYS_IRQ_NL_INTERRUPT, "SYS_IRQ_NL_INTERRUPT"}, {SYS_IRQ_NL_ENABLE, "SYS_IRQ_NL_ENABLE"},
    {SYS_IRQ_NL_DISABLE, "SYS_IRQ_NL_DISABLE"},     {SYS_IRQ_NL_HANDLER_ERR, "SYS_IRQ_NL_HANDLER_ERR"},
};
const size_t g_sys_irq_nl_types_count = sizeof(g_sys_irq_nl_types) / sizeof(g_sys_irq_nl_types[0]);

const char* int_line_name(int32_t value) {
    return enum_value_name(value, kLineNames, INT_LINE_NAMES);
}

const char* int_cap_name(int32_t value) {
    return enum_value_name(value, kCapNames, INT_CAP_NAMES);
}

const char* int_signal_name(int32_t value) {
    const auto& names = signal_names();
    return enum_value_name(value, names.data(), static_cast<int>(names.size()));
}

// Searches from the front, so the first entry with a matching value wins. A null table is allowed
// and leads straight to the numeric form, "#99" for 99.
const char* nl_type_name(const nl_type_entry* table, size_t count, int value) {
    for (size_t i = 0; table && i < count; ++i) {
        if (table[i].value == value)
            return table[i].name;
    }
    // One buffer per thread: the returned text lasts until this thread's next lookup of an unknown
    // value, so two such results cannot be used in a single print call.
    thread_local char text[512];
    snprintf(text, sizeof(text), "#%i", value);
    return text;
}

uint64_t irq_cap_group_mask(int i) {
    // An index outside the table gives an empty mask, which matches no interrupt.
    return i >= 0 && i < IRQ_CAP_GROUPS ? kCapGroups[i] : 0;
}

// Folds a 64-bit interrupt mask into capability bits. One bit of a group is enough to report the
// whole group: mask 0x401 touches group 3 (0x3) and group 7 (0x400), so the result is 0x88.
uint32_t irq_caps_of_mask(uint64_t mask) {
    uint32_t caps = 0;
    for (int i = 0; i < IRQ_CAP_GROUPS; ++i) {
        if (mask & kCapGroups[i])
            caps |= uint32_t{1} << i;
    }
    return caps;
}

// Goes the other way, limited to what is available: requested 0x8 with avail 0x401 selects group 3
// and gives 0x1, since bit 1 is not available. Request bits beyond the last group are ignored.
uint64_t irq_mask_of_caps(uint32_t requested, uint64_t avail) {
    uint64_t mask = 0;
    for (int i = 0; i < IRQ_CAP_GROUPS; ++i) {
        if (requested & (uint32_t{1} << i))
            mask |= avail & kCapGroups[i];
    }
    return mask;
}

void system_interrupts_dump_mask(uint64_t mask) {
    // The digest goes straight to printf, so this test is what keeps it quiet when tracing is off.
    if (!tavik_irq_trace_on())
        return;
    static const std::vector<digest_row> rows = digest_rows();
    for (const auto& r : rows) {
        // A detail bit without its summary bit is skipped: bit 33 alone prints nothing, while bits
        // 20 and 33 together print name 21, "Present Leafs' 9_16".
        if (r.gate >= 0 && !bit_set(mask, r.gate))
            continue;
        if (bit_set(mask, r.bit))
            printf("-IRQ- tavik: %s\n", int_line_name(r.name));
    }
}

static void trace_caps(uint32_t caps) {
    for (int i = 0; i < IRQ_CAP_GROUPS; ++i) {
        if (caps & (uint32_t{1} << i))
            TAVIK_TRACE_IRQ("%s\n", int_cap_name(i));
    }
}

// Reports capabilities from the system's own map, or from the default map when there is none. Both
// outputs are cleared first, so each later return leaves defined values. Having neither map is a
// success with zeros, while a map with no available interrupts is an error.
tavik_status system_get_interrupts_capability(const irq_map* sys_map, const irq_map* def_map,
                                              uint64_t int_cap_real, uint32_t* available, uint32_t* set) {
    CHECK_PARAM(available);
    CHECK_PARAM(set);
    *available = 0;
    *set = 0;
    const irq_map* map = sys_map;
    if (!map && def_map) {
        map = def_map;
        TAVIK_LOG_N("System is opened partially, default capability is to be provided\n");
    }
    if (!map)
        return TAVIK_OK;
    if (map->int_cap_avail == 0)
        return TAVIK_NO_IRQ_CAPABILITY;
    *available = irq_caps_of_mask(map->int_cap_avail);
    *set = irq_caps_of_mask(int_cap_real);
    TAVIK_TRACE_IRQ("%s Available interrupts: int_cap_avail=%" PRIx64 "\n", __func__, map->int_cap_avail);
    system_interrupts_dump_mask(map->int_cap_avail);
    trace_caps(*available);
    TAVIK_TRACE_IRQ("%s Set interrupts: int_cap_real=%" PRIx64 "\n", __func__, int_cap_real);
    system_interrupts_dump_mask(int_cap_real);
    trace_caps(*set);
    return TAVIK_OK;
}

// Turns on the requested groups in *int_cap_real, limited to the available bits. Bits are only
// added, so groups enabled earlier stay on and a request of 0 changes nothing. A requested group
// with no available bits adds nothing and is not reported as an error.
tavik_status system_set_interrupts_capability(const irq_map* sys_map, uint64_t* int_cap_real,
                                              uint32_t requested) {
    CHECK_PARAM(sys_map);
    CHECK_PARAM(int_cap_real);
    if (sys_map->int_cap_avail == 0)
        return TAVIK_NO_IRQ_CAPABILITY;
    TAVIK_TRACE_IRQ("%s int_id=%d bus_type=%d card_type=%d int_cap_real=0x%08x\n", __func__,
                    int(sys_map->int_id), sys_map->bus_type, sys_map->card_type, unsigned(*int_cap_real));
    if (tavik_irq_trace_on()) {
        for (int r = 0; r < IRQ_MAP_ROWS; ++r) {
            const irq_signal_row& row = sys_map->rows[r];
            TAVIK_TRACE_IRQ("row %d status %d/%d/%d event %d/%d/%d mask %d/%d/%d masking 0x%02x\n", r,
                            row.status.dev_idx, row.status.lo, row.status.hi, row.event.dev_idx, row.event.lo,
                            row.event.hi, row.mask.dev_idx, row.mask.lo, row.mask.hi, row.masking);
        }
    }
    for (int i = 0; i < IRQ_CAP_GROUPS; ++i) {
        uint32_t cap = uint32_t{1} << i;
        if (requested & cap) {
            *int_cap_real |= sys_map->int_cap_avail & kCapGroups[i];
            TAVIK_TRACE_IRQ("%s 0x%08x\n", int_cap_name(i), cap);
        }
    }
    // Two digests follow: first everything available, then what is enabled after the update.
    system_interrupts_dump_mask(sys_map->int_cap_avail);
    system_interrupts_dump_mask(*int_cap_real);
    return TAVIK_OK;
}

// ---- The socket ----

bool sys_irq_msg_acceptable(uint32_t sender_pid, uint32_t sender_groups, const uint8_t* msg,
                            size_t received) {
    // Netlink port 0 is the kernel and groups 0 means the message was sent to this socket alone,
    // so messages from other processes are refused. The length test comes before the header is
    // read.
    if (sender_pid != 0 || sender_groups != 0 || !msg || received < NL_HDR_LEN)
        return false;
    uint32_t len = le32(msg);
    uint16_t type = le16(msg + 4);
    size_t need = header_only_type(type) ? NL_HDR_LEN : NL_HDR_LEN + SYS_IRQ_EVENT_LEN;
    // The announced length must fit in the bytes received, which rejects a cut message, and must
    // cover the event unless the type carries none.
    return len <= received && len >= need;
}

void sys_irq_label_text(const sys_irq_nl_event& ev, char (&out)[SYS_IRQ_LABEL_LEN + 1]) {
    // The label may fill its field without a terminator, so the search is bounded; `out` has one
    // byte more for the zero.
    size_t n = strnlen(ev.label, SYS_IRQ_LABEL_LEN);
    memcpy(out, ev.label, n);
    out[n] = '\0';
}

// Sends one fixed-size request, whatever its type: the 16-byte netlink header followed by a 4-byte
// payload word, with any bytes beyond that left zero. The registration, removal and subscribe
// calls all go through here, and the socket must already be open.
tavik_status send_reg_unreg_msg(sys_irq_sock* sock, uint16_t type, uint32_t payload) {
    CHECK_PARAM(sock);
    uint8_t msg[SYS_IRQ_MSG_LEN] = {};
    const uint32_t len = SYS_IRQ_MSG_LEN;
    const uint16_t flags = NLM_F_REQUEST;
    memcpy(msg, &len, 4);
    memcpy(msg + 4, &type, 2);
    memcpy(msg + 6, &flags, 2);
    memcpy(msg + 8, &sock->seq, 4);
    memcpy(msg + 12, &sock->pid, 4);
    memcpy(msg + 16, &payload, 4);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    iovec iov{msg, sizeof(msg)};
    msghdr mh{};
    mh.msg_name = &kernel;
    mh.msg_namelen = sizeof(kernel);
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    // Another thread may exchange the descriptor for -1 at any moment, so it is read once; the log
    // lines and the send then refer to the same socket.
    const int32_t fd = sock->fd;
    TAVIK_LOG_N("%s pid=%d sock=%d nlmsg_seq=%d type=%d\n", __func__, int(sock->pid), fd, int(sock->seq),
                type);
    ssize_t rc = tavik::host().sendmsg(fd, &mh, 0);
    if (rc < 1) {
        TAVIK_LOG_E("%s Can not send message to socket %d %d %s\n", __func__, fd, int(rc), errtext());
        return TAVIK_ERROR;
    }
    // Counts successful sends only, so a failed request leaves its number for the next one.
    ++sock->seq;
    return TAVIK_OK;
}

// Opens the socket, binds it and announces the process to the driver. The record becomes
// registered only when all three steps succeed; any failure closes the descriptor opened here.
tavik_status system_interrupts_register_process(int32_t line, sys_irq_sock* sock) {
    (void)line;
    CHECK_PARAM(sock);
    auto& h = tavik::host();
    int fd = h.socket(AF_NETLINK, SOCK_RAW, NETLINK_SYS_IRQ_SOCK);
    if (fd < 0) {
        TAVIK_LOG_E("Failed to create netlink socket %d %s\n", fd, errtext());
        return TAVIK_ERROR;
    }
    uint32_t pid = static_cast<uint32_t>(h.getpid());
    sockaddr_nl me{};
    me.nl_family = AF_NETLINK;
    // The process id is used as the netlink port, so a second registration on this protocol fails
    // at bind while the first socket is open.
    me.nl_pid = pid;
    if (h.bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof(me)) < 0) {
        TAVIK_LOG_E("Failed to bind netlink socket %d %s\n", fd, errtext());
        h.close(fd);
        return TAVIK_ERROR;
    }
    // send_reg_unreg_msg takes the descriptor and pid from the record, so they have to be in place
    // before the register message goes out.
    sock->fd = fd;
    sock->pid = pid;
    TAVIK_LOG_N("%s Register netlink pid=%d sock=%d\n", __func__, int(pid), fd);
    if (send_reg_unreg_msg(sock, SYS_IRQ_NL_REGISTER, 0) != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send register msg to driver %s pid=%d sock=%d\n", errtext(), int(pid), fd);
        h.close(fd);
        // The descriptor has just been closed, and its number may be reused by the next open;
        // clearing the field keeps later calls away from it.
        sock->fd = -1;
        return TAVIK_ERROR;
    }
    sock->state = SYS_IRQ_REGISTERED;
    return TAVIK_OK;
}

// Tells the driver, then gives up the socket. A failed send does not stop the teardown, so the
// descriptor is released in either case and only the return code shows the failure.
tavik_status system_interrupts_unregister_process(sys_irq_sock* sock) {
    CHECK_PARAM(sock);
    tavik_status rc = send_reg_unreg_msg(sock, SYS_IRQ_NL_UNREGISTER, 0);
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send unregister msg to driver %s pid=%d sock=%d\n", errtext(), int(sock->pid),
                    int(sock->fd));
        rc = TAVIK_ERROR;
    }
    TAVIK_TRACE_IRQ("%s unregistered pid=%d sock=%d (%u %u)\n", __func__, int(sock->pid), int(sock->fd),
                    sock->trace_a, sock->trace_b);
    // The state first: a receive that the close wakes must find the socket given up.
    sock->state = SYS_IRQ_UNREGISTERED;
    // The exchange hands the descriptor to exactly one caller. If two threads unregister together,
    // the second gets -1 and closes nothing.
    const int32_t fd = sock->fd.exchange(-1);
    if (fd >= 0)
        tavik::host().close(fd);
    return rc;
}

tavik_status system_interrupts_module_subscribe(sys_irq_sock* sock, uint16_t module, uint8_t position,
                                                int32_t enable) {
    CHECK_PARAM(sock);
    // The module goes in the upper byte of the message type and the enable or disable code in the
    // lower: module 3 contributes 0x300. A module above 255 would lose its upper bits in the cast.
    auto type = static_cast<uint16_t>((module << 8) | (enable ? SYS_IRQ_NL_ENABLE : SYS_IRQ_NL_DISABLE));
    // The position within the module travels as the payload word.
    if (send_reg_unreg_msg(sock, type, position) != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send subscribe msg to driver %s pid=%d sock=%d type 0x%4x\n", errtext(),
                    int(sock->pid), int(sock->fd), type);
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

// Blocks until a message that counts arrives, and returns after one. Messages that fail the checks
// are dropped and the wait goes on, so foreign traffic does not end the call. Only an event
// message writes to `buf`; the error and status types are reported through the return code.
tavik_status system_interrupts_rx_handler(sys_irq_sock* sock, uint8_t* buf) {
    CHECK_PARAM(sock);
    CHECK_PARAM(buf);
    for (;;) {
        uint8_t msg[SYS_IRQ_RX_MAX] = {};
        sockaddr_nl from{};
        iovec iov{msg, sizeof(msg)};
        msghdr mh{};
        mh.msg_name = &from;
        mh.msg_namelen = sizeof(from);
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        ssize_t n = tavik::host().recvmsg(sock->fd, &mh, 0);
        // Tested before the receive result, because closing the socket can itself make the receive
        // fail. A message that arrives after unregistering is discarded, and the code tells that
        // case from a plain socket failure.
        if (sock->state == SYS_IRQ_UNREGISTERED)
            return n > 0 ? TAVIK_SOCKET_FD_ALREADY_RELEASED : TAVIK_SOCKET_ERR;
        // An empty datagram is a message like any other, too short to take.
        if (n < 0)
            return static_cast<tavik_status>(n);
        // `from` starts as zeros, and port 0 with groups 0 is how the kernel looks. Without this
        // test a message whose sender address was not filled in would pass as the kernel's.
        bool named = mh.msg_namelen >= sizeof(from) && from.nl_family == AF_NETLINK;
        if (!named || !sys_irq_msg_acceptable(from.nl_pid, from.nl_groups, msg, static_cast<size_t>(n))) {
            TAVIK_LOG_D("%s dropped a message of %d bytes from port %u groups %u\n", __func__, int(n),
                        named ? from.nl_pid : 0u, named ? from.nl_groups : 0u);
            continue;
        }
        uint16_t type = le16(msg + 4);
        TAVIK_TRACE_IRQ("%s type=0x%x (%s) flags=0x%x seq=%u pid=%u len=%u received=%d\n", __func__, type,
                        nl_type_name(g_sys_irq_nl_types, g_sys_irq_nl_types_count, type), le16(msg + 6),
                        le32(msg + 8), le32(msg + 12), le32(msg), int(n));
        // These types are a whole message in the header alone, so they return before the event is
        // copied. All other types are handled as events.
        switch (type) {
        case SYS_IRQ_NL_HANDLER_ERR:
            return TAVIK_IRQ_HANDLER_ERR_ON_BUS;
        case SYS_IRQ_NL_RECOVERED:
            return TAVIK_IRQ_RECOVERED_ERR_ON_BUS;
        case SYS_IRQ_NL_FALSE_ALARM:
            return TAVIK_IRQ_FALSE_INT_ALARM;
        default:
            break;
        }
        // The event lands at a fixed offset, so `buf` must have room for SYS_IRQ_EVENT_OFFSET +
        // SYS_IRQ_EVENT_LEN bytes; those before the offset are not touched.
        memcpy(buf + SYS_IRQ_EVENT_OFFSET, msg + NL_HDR_LEN, SYS_IRQ_EVENT_LEN);
        if (tavik_dbg_on(2)) {
            // This copy is only for the debug line: copying into a real structure avoids a
            // misaligned cast, and the label needs a terminator before %s can print it.
            sys_irq_nl_event ev;
            memcpy(&ev, msg + NL_HDR_LEN, sizeof(ev));
            char label[SYS_IRQ_LABEL_LEN + 1];
            sys_irq_label_text(ev, label);
            printf("%s received netlink msg: id:%d, label:%s, nr:%d, event:%d \n", __func__, int(ev.id),
                   label, int(ev.nr), ev.event);
        }
        return TAVIK_OK;
    }
}

// Opens the CPLD device node that belongs to an interrupt id. The caller owns the descriptor
// stored in *fd.
tavik_status system_interrupts_open(const uint32_t* int_id, int32_t* fd) {
    CHECK_PARAM(int_id);
    CHECK_PARAM(fd);
    const char* path = nullptr;
    switch (*int_id) {
    case 0:
        // Id 0 succeeds without opening anything and leaves *fd as it was, so the caller must set
        // it beforehand to tell this case apart.
        return TAVIK_OK;
    case 1:
        // Node numbers do not follow the ids: 1 opens cpld1, 2 opens cpld0 and 3 opens cpld2.
        path = "/dev/cpld/cpld1";
        break;
    case 2:
        path = "/dev/cpld/cpld0";
        break;
    case 3:
        path = "/dev/cpld/cpld2";
        break;
    default:
        char id_text[16];
        snprintf(id_text, sizeof(id_text), "%u", *int_id);
        TAVIK_LOG_E("%s(%d) illegal request for name %s\n", __func__, __LINE__, id_text);
        return TAVIK_INT_ERROR;
    }
    *fd = tavik::host().open(path, O_RDWR);
    // After a failed open *fd holds the negative result, whereas an unknown id returns with *fd
    // unchanged.
    if (*fd < 0) {
        TAVIK_LOG_E("%s(%d) fail to open interrupt descriptor file\n", __func__, __LINE__);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}
