/*
 * Turns the numeric handles of the system tree into records, and gives the tree code shared
 * predicates, a module-name look-up and value-to-text tables. A device handle is split into an
 * owner byte and an index byte; the owner is found through the root's child map, then the device
 * through that owner's own map. The list getters hand out arrays that come from the member maps,
 * so callers borrow them. The module-name hash has to be set up by its init function before a
 * search, since the search walks the bucket heads.
 */
#include "tree/st_records.h"

#include <cstddef>
#include <cstring>

#include "access/bus/com.h"
#include "access/mh_map.h"
#include "common/log.h"
#include "common/names.h"
#include "tree/tree_context.h"

// ---- Handles ----

uint8_t st_take_shndl(TreeContext* ctx, const subsystem* parent) {
    // A root always takes 255, whatever an earlier failed open or another tree left behind.
    if (!parent)
        return ROOT_SHNDL;
    // The parent is known to be non-null here, because the root case has already returned.
    if (!ctx)
        ctx = parent->tree;
    // A child outside any tree has no counter to take from. 255 would make it pass for a
    // root (dry-run checks, device handles 0xFFxx); 0 is never assigned, so its look-ups fail.
    if (!ctx)
        return 0;
    // The counter is read and not advanced, so two calls in a row give the same handle until
    // st_set_next_shndl moves it. That also lets a caller choose the next handle beforehand.
    return ctx->next_shndl;
}

void st_set_next_shndl(TreeContext* ctx, uint8_t shndl) {
    if (ctx)
        ctx->next_shndl = shndl;
}

void st_reset_shndl(TreeContext* ctx) {
    if (ctx)
        ctx->next_shndl = ROOT_SHNDL;
}

// The flags sit side by side as uint8_t, so two swapped arguments compile without complaint; check
// a call against this order. The record is reset before it is filled, so fields without a
// parameter, such as health and pair_busy, lose what they held.
tavik_status st_init_subsystem_status(subsystem_status* status, uint8_t is_present, uint8_t is_powered_on,
                                      uint8_t is_fatal, uint8_t is_ignored, uint8_t index,
                                      int32_t power_value, uint8_t ha_open, int32_t system_type,
                                      uint8_t ignore_fru, uint8_t full_open, uint8_t is_bad_fru,
                                      uint8_t use_interrupts, uint8_t master_mode, uint8_t asic_index_base,
                                      uint8_t no_hw, uint8_t given_system_type, int32_t open_flags) {
    CHECK_PARAM(status);
    *status = subsystem_status{};
    status->is_present = is_present;
    status->is_powered_on = is_powered_on;
    status->is_fatal = is_fatal;
    status->is_ignored = is_ignored;
    status->index = index;
    status->power_value = power_value;
    status->ha_open = ha_open;
    status->system_type = system_type;
    status->ignore_fru = ignore_fru;
    status->full_open = full_open;
    status->is_bad_fru = is_bad_fru;
    status->use_interrupts = use_interrupts;
    status->master_mode = master_mode;
    status->asic_index_base = asic_index_base;
    status->no_hw = no_hw;
    status->given_system_type = given_system_type;
    status->open_flags = open_flags;
    return TAVIK_OK;
}

// Keys are cut to their low byte, so 0x0105 looks up member 5. A null map gives
// TAVIK_HASH_NOT_EXIST_MEM instead of being searched.
tavik_status st_hash_get_member(mh_map* map, uint32_t key, void** out) {
    CHECK_PARAM(out);
    if (!map)
        return TAVIK_HASH_NOT_EXIST_MEM;
    return mh_get_member(map, static_cast<uint8_t>(key & 0xFF), out);
}

// *out is written on success alone; after a failed look-up the caller's pointer still has its
// earlier value.
tavik_status st_get_subsystem_by_hndl(subsystem* subsys, uint32_t shndl, subsystem** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    void* member = nullptr;
    tavik_status rc = st_hash_get_member(subsys->subsystems_map, shndl, &member);
    if (rc != TAVIK_OK)
        return rc;
    *out = static_cast<subsystem*>(member);
    return TAVIK_OK;
}

// The comparison uses the whole handle, before the map look-up drops the upper bits: 255 is the
// root, while 0x1FF is not and goes on as child key 255.
tavik_status st_get_global_subsystem_by_hndl(subsystem* root, uint32_t shndl, subsystem** out) {
    CHECK_PARAM(root);
    CHECK_PARAM(out);
    if (shndl == ROOT_SHNDL) {
        *out = root;
        return TAVIK_OK;
    }
    return st_get_subsystem_by_hndl(root, shndl, out);
}

tavik_status st_get_i2c_dev_by_hndl(subsystem* subsys, uint32_t dhndl, i2c_dev** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    // For 0x0305 the owner byte is 3 and the index is 5. Without the owner test the index alone
    // would pick device 5 of whichever record was passed in.
    uint8_t owner = st_dhndl_subsys(dhndl);
    if (owner != subsys->shndl) {
        TAVIK_LOG_N("Mismatch for request for subsystem %s (handles: subsystem:%d parent:%d device:0x%04x)\n",
                    subsys->slot.name ? subsys->slot.name : "", subsys->shndl, owner, dhndl);
        return TAVIK_NOT_EXIST_DEV;
    }
    void* member = nullptr;
    tavik_status rc = st_hash_get_member(subsys->i2c_devs_map, st_dhndl_index(dhndl), &member);
    if (rc != TAVIK_OK)
        return rc;
    *out = static_cast<i2c_dev*>(member);
    return TAVIK_OK;
}

// Works in two steps: 0xFF02 gives owner 255, the root itself, and then its device 2, while 0x0302
// goes through child 3. Owners are sought among the root and its direct children, not deeper.
tavik_status st_get_global_i2c_dev_by_hndl(subsystem* root, uint32_t dhndl, i2c_dev** out) {
    CHECK_PARAM(root);
    CHECK_PARAM(out);
    subsystem* owner = nullptr;
    tavik_status rc = st_get_global_subsystem_by_hndl(root, st_dhndl_subsys(dhndl), &owner);
    if (rc != TAVIK_OK)
        return rc;
    return st_get_i2c_dev_by_hndl(owner, dhndl, out);
}

// ---- Member-map wrappers ----

tavik_status st_hash_set_subsystem(subsystem* parent, subsystem* child) {
    // The child's own shndl becomes the key, so it must be set before the child is registered
    // here.
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    if (!parent->subsystems_map)
        return TAVIK_HASH_NOT_EXIST_MEM;
    return mh_set_member(parent->subsystems_map, child->shndl, child);
}

// count may be null. When the map's own getter fails, count is left as it was, so test the status
// before reading it.
tavik_status st_hash_get_list_wrapper(mh_map* map, void*** list, int32_t* count) {
    CHECK_PARAM(list);
    if (!map) {
        *list = nullptr;
        if (count)
            *count = 0;
        return TAVIK_OK;
    }
    int n = 0;
    tavik_status rc = mh_get_list(map, list, &n);
    if (rc == TAVIK_OK && count)
        *count = n;
    return rc;
}

// The cast changes the pointer type and copies nothing: the array holds the void* members that
// were stored as subsystem pointers. *list is written even when the getter fails.
tavik_status st_get_children_list(subsystem* subsys, subsystem*** list, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    void** members = nullptr;
    tavik_status rc = st_hash_get_list_wrapper(subsys->subsystems_map, &members, count);
    *list = reinterpret_cast<subsystem**>(members);
    return rc;
}

tavik_status st_get_devs_list(subsystem* subsys, i2c_dev*** list, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    void** members = nullptr;
    tavik_status rc = st_hash_get_list_wrapper(subsys->i2c_devs_map, &members, count);
    *list = reinterpret_cast<i2c_dev**>(members);
    return rc;
}

// Pointer and count are dropped together, because loops over the children rely on the two
// agreeing.
tavik_status st_free_subsys_list(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsys->subsystems_list = nullptr;
    subsys->num_of_subsystems = 0;
    return TAVIK_OK;
}

// ---- Predicates ----

bool st_is_dryrun(const subsystem* subsys) {
    return com_is_tree_simulated(subsys) != 0;
}

// A null record counts as disabled, which lets a caller test a looked-up child in one step.
bool st_is_disabled(const subsystem* subsys) {
    if (!subsys)
        return true;
    const subsystem_status& st = subsys->status;
    return !st.is_present || st.is_fatal || st.is_ignored || st.is_bad_fru;
}

// The null case ends in st_is_disabled, so status is not read through a null pointer.
bool st_is_unusable(const subsystem* subsys) {
    return st_is_disabled(subsys) || subsys->status.is_powered_on == 0;
}

// 3 and 4 are the codes st_pwr_state_code produces for on and off, so the plain and the coded form
// of a state give the same answer.
uint8_t st_pwr_value_to_state(int32_t power_value) {
    switch (power_value) {
    case 0:
    case 4:
        return 0;
    case 1:
    case 3:
        return 1;
    default:
        return 2;
    }
}

// The answer is a status and not a truth value: TAVIK_OK means "not a FRU-content error", and
// anything else can be passed straight on to the caller.
tavik_status st_is_fru_content_error(tavik_status status) {
    switch (status) {
    case TAVIK_UNSUPPORTED_FRU_FORMAT:
    case TAVIK_NOT_EXIST_FRU_INFO_FIELD:
    case TAVIK_UNSUPPORTED_FRU_INFO_VER:
    case TAVIK_UNKNOWN_FRU_BLOCK:
    case TAVIK_BAD_FRU_FORMAT:
    case TAVIK_NOT_EXIST_FRU_INFO_BLOCK:
        return status;
    default:
        return TAVIK_OK;
    }
}

// ---- Module-name hash ----

const st_module_name_row g_module_name_rows[ST_MODULE_NAME_ROWS] = {
    {"L01", 0, 3},  {"L02", 1, 3},  {"L03", 2, 3},   {"L04", 3, 3},  {"L05", 4, 3},  {"L06", 5, 3},
    {"L07", 6, 3},  {"L08", 7, 3},  {"L09", 8, 3},   {"L10", 9, 3},  {"L11", 10, 3}, {"L12", 11, 3},
    {"L13", 12, 3}, {"L14", 13, 3}, {"L15", 14, 3},  {"L16", 15, 3}, {"L17", 16, 3}, {"L18", 17, 3},
    {"L19", 18, 3}, {"L20", 19, 3}, {"L21", 20, 3},  {"L22", 21, 3}, {"L23", 22, 3}, {"L24", 23, 3},
    {"L25", 24, 3}, {"L26", 25, 3}, {"L27", 26, 3},  {"L28", 27, 3}, {"L29", 28, 3}, {"L30", 29, 3},
    {"L31", 30, 3}, {"L32", 31, 3}, {"L33", 32, 3},  {"L34", 33, 3}, {"L35", 34, 3}, {"L36", 35, 3},
    {"S01", 0, 2},  {"S02", 1, 2},  {"S03", 2, 2},   {"S04", 3, 2},  {"S05", 4, 2},  {"S06", 5, 2},
    {"S07", 6, 2},  {"S08", 7, 2},  {"S09", 8, 2},   {"S10", 9, 2},  {"S11", 10, 2}, {"S12", 11, 2},
    {"S13", 12, 2}, {"S14", 13, 2}, {"S15", 14, 2},  {"S16", 15, 2}, {"S17", 16, 2}, {"S18", 17, 2},
    {"S19", 18, 2}, {"S20", 19, 2}, {"END", -1, 11},
};

void list_init(st_list_node* node) {
    if (!node)
        return;
    node->next = nullptr;
    node->pprev = nullptr;
}

// pprev holds the address of the pointer that leads to this node: the head, or the previous node's
// next. The old first node is updated before the head moves, while *head still names it.
void list_add_head(st_list_node* node, st_list_node** head) {
    if (!node || !head)
        return;
    node->next = *head;
    if (*head)
        (*head)->pprev = &node->next;
    *head = node;
    node->pprev = head;
}

// For "L01" the bytes 76 + 48 + 49 give 173, and 173 & 7 is bucket 5. "L10" has the same bytes and
// lands there too, so a bucket hit must still be confirmed by name. A null name sums to 0.
uint8_t st_module_hash_key(const char* name) {
    unsigned sum = 0;
    for (int i = 0; name && i < 3 && name[i] != '\0'; ++i)
        sum += static_cast<unsigned char>(name[i]);
    return static_cast<uint8_t>(sum & 0x7);
}

static_assert(offsetof(st_module_hash_node, link) == 0, "bucket walks cast list nodes back");

tavik_status st_module_hash_init(st_module_hash* hash) {
    CHECK_PARAM(hash);
    // Heads are cleared first, so a repeated init builds the chains anew instead of linking nodes
    // into old ones.
    for (auto& head : hash->heads)
        head = nullptr;
    for (int i = 0; i < ST_MODULE_NAME_ROWS; ++i) {
        st_module_hash_node& node = hash->nodes[i];
        list_init(&node.link);
        node.row = &g_module_name_rows[i];
        // The end row's node is prepared but not linked, so a search for its name finds nothing.
        if (g_module_name_rows[i].index < 0)
            break;
        list_add_head(&node.link, &hash->heads[st_module_hash_key(node.row->name)]);
    }
    return TAVIK_OK;
}

tavik_status st_module_hash_find(const char* name, const st_module_hash* hash,
                                 const st_module_name_row** out) {
    CHECK_PARAM(out);
    *out = nullptr;
    if (!name || !hash)
        return TAVIK_OK;
    for (const st_list_node* n = hash->heads[st_module_hash_key(name)]; n; n = n->next) {
        const auto* node = reinterpret_cast<const st_module_hash_node*>(n);
        // The key covers three characters at most, so a longer name such as "L01x" reaches the
        // bucket of "L01"; the full comparison is what rejects it.
        if (node->row && std::strcmp(node->row->name, name) == 0) {
            *out = node->row;
            break;
        }
    }
    return TAVIK_OK;
}

// ---- Switch instances ----

tavik_status st_find_switch_by_name(const st_switch_inst* rows, uint32_t count, const char* name,
                                    i2c_dev** out) {
    CHECK_PARAM(name);
    CHECK_PARAM(out);
    for (uint32_t i = 0; rows && i < count; ++i) {
        // The comparison is bounded by the size of the row's field, so a row name that fills it
        // without a terminator is not read past its end. A null table is treated as an empty one.
        if (std::strncmp(rows[i].name, name, sizeof(rows[i].name)) == 0) {
            *out = rows[i].dev;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("The switch %s is not existing\n", name);
    return TAVIK_INT_ERROR;
}

// ---- Name tables ----

const char* led_color_name(uint32_t value) {
    static const struct {
        uint32_t value;
        const char* name;
    } names[] = {
        {LED_NONE, "NONE"},
        {LED_YELLOW, "YELLOW"},
        {LED_GREEN, "GREEN"},
        {LED_RED, "RED"},
        {LED_BLUE, "BLUE"},
        {LED_RBLINK, "RBLINK"},
        {LED_YBLINK6, "YBLINK6"},
        {LED_GBLINK6, "GBLINK6"},
        {LED_BBLINK, "BBLINK"},
        {LED_RBLINK6, "RBLINK6"},
        {LED_CPLD_CONTROL, "CPLD_CONTROL"},
        {LED_YBLINK, "YBLINK"},
        {LED_GBLINK, "GBLINK"},
    };
    // The value must match in full: yellow and green together make 3, which has no row, so the
    // answer is "NA" although both bits have names of their own.
    for (const auto& n : names) {
        if (n.value == value)
            return n.name;
    }
    return "NA";
}

// Indexed by the fatal_reason value, so the order must follow the enum. A name left out in the
// middle would shift those behind it and leave a null at the end.
static const char* const g_fatal_reason_names[FATAL_REASON_COUNT] = {
    "MODULE_OK",       "ASIC_BAD_HEALTH",      "ASIC_PROBE_FAILED",      "ASIC_GO_BIT_STUCK",
    "ASIC1_FW_STUCK",  "ASIC2_FW_STUCK",       "ASIC_HCR_ACCESS_FAILED", "VPD_CORRUPT",
    "BAD_FAN_ON_PS",   "BAD_UCD_DEVICE",       "BAD_HOTSWAP_DEVICE",     "BAD_BRICK_DEVICE",
    "BAD_ACDC_DEVICE", "MODULE_FATAL_GENERAL",
};

static const char* const g_reset_signal_names[RESET_SIGNAL_COUNT] = {
    "Platform_RST_N_1", "Platform_RST_N_2", "UCD_RST_N",     "QD_RESET_N", "MB_TO_CPU_RST_N",
    "SEC_CPLD_RST_N",   "UCD1_RST_N",       "UCD2_RST_N",    "I2C_RESET",  "I2C_SEC_RESET_N",
    "RST_TO_CPU",       "LPC2I2C_RESET_N",  "RESET_TO_MB_N", "CPU_RST_N",  "SIO_RST_N",
    "S82583_RST_N",     "S82579_RST_N",     "FLASH_PRESENT",
};

// Indexed by the db_access code; a new code needs its name at the same position and a higher
// DB_ACCESS_COUNT.
static const char* const g_db_access_names[DB_ACCESS_COUNT] = {
    "DB_FIND_DEV",
    "DB_FIND_INT_DEV",
    "DB_FIND_INT_SUBSYSTEM",
    "DB_DEVS_NAMES_LIST",
    "DB_DEVS_LIST",
    "DB_SUBSYSTEMS_NAMES_LIST",
    "DB_SUBSYSTEMS_LIST",
    "DB_GET_TEMP",
    "DB_GET_VOLT",
    "DB_GET_VOLT_SENSORS",
    "DB_GET_FAN_SPEED",
    "DB_SUBSYSTEM_PORTS",
    "DB_GET_POWER",
    "DB_GET_POWER_CONSUMRES",
    "DB_GET_FW_VER",
    "DB_GET_SUBSYS_DETACH_NUM",
    "DB_GET_I2CDEVS_DETACH_NUM",
    "DB_GET_MIN_FIT_VER",
    "DB_GET_ALARM",
    "DB_GET_BATTERY",
    "DB_GET_BATTERY_FW_VER",
    "DB_GET_PS_FW_VER",
    "DB_GET_POWER_CONSUMRES_FAE",
};

const char* fatal_reason_name(int value) {
    return enum_value_name(value, g_fatal_reason_names, FATAL_REASON_COUNT);
}

const char* reset_signal_name(int value) {
    return enum_value_name(value, g_reset_signal_names, RESET_SIGNAL_COUNT);
}

const char* db_access_name(uint32_t code) {
    // code is unsigned, so a negative number passed in becomes a large one and gives null as well.
    return code < DB_ACCESS_COUNT ? g_db_access_names[code] : nullptr;
}
