/*
 * Walks a device's linked list of attributes and turns them into sensor lists, tables of expected
 * values, readings and query entries. A reading takes one of two routes: a raw attribute is
 * fetched through the bus layer as two bytes and kept as a word, while another is read as file
 * text and scaled to a double. kchip_query_add_as_read picks the route by the raw flag. Both
 * append functions take their slot from next_entry and then raise the query's count, the state
 * that successive appends share.
 */
#include "drivers/kernel_chip.h"

#include <algorithm>
#include <cstring>

#include "access/bus/com.h"
#include "common/log.h"
#include "drivers/pmbus_formats.h"

namespace {

// Passing null to a %s conversion is undefined, so names and aliases go through here before they
// are logged.
const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// Clears and returns the slot at count but does not raise count. The caller must do so once the
// entry is filled, or the next append reuses the same slot.
sysfs_query_entry* next_entry(sysfs_query_info* query) {
    if (query->count >= SYSFS_QUERY_ENTRIES)
        return nullptr;
    sysfs_query_entry* e = &query->entries[query->count];
    *e = {};
    return e;
}

}  // namespace

const sysfs_attr* kchip_find(const i2c_dev* dev, uint32_t id) {
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == id)
            return a;
    }
    return nullptr;
}

bool kchip_id_in(uint32_t id, std::initializer_list<uint32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The array is filled without a size being passed, so sensors needs room for each matching
// attribute. *count is written only at the end and is 0 when none matches.
tavik_status kchip_sensors(i2c_dev* dev, std::initializer_list<uint32_t> ids, uint32_t* count,
                           sensor_info* sensors) {
    CHECK_PARAM(dev && count && sensors);
    uint32_t n = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (!kchip_id_in(a->attr_id, ids))
            continue;
        sensors[n] = {a->alias, a->show};
        TAVIK_LOG_D("i=%d attr_name %s alias %s show=%x\n", n, text_or_empty(a->name),
                    text_or_empty(a->alias), a->show);
        ++n;
    }
    *count = n;
    return TAVIK_OK;
}

tavik_status kchip_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values, const char** names,
                                 const char* func) {
    CHECK_PARAM(dev && count && values && names);
    uint32_t i = 0;
    // The index advances together with the list, so names[i] and values[i] describe the same
    // attribute. No attribute is filtered out, so both arrays need room for the whole list.
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next, ++i) {
        names[i] = a->name;
        values[i] = {a->expect, a->min, a->max, a->scale, static_cast<double>(a->param1)};
        TAVIK_LOG_D(
            "%s i=%d attr_fsname %s expect=%3.02f %3.02f min max %9.08f %5.04f scale=%9.08f %5.04f attr_name "
            "%s "
            "sensor_name %s\n",
            func, i, text_or_empty(a->name), a->expect, values[i].expect, a->min, a->max, a->scale,
            values[i].scale, text_or_empty(a->name), text_or_empty(a->alias));
    }
    *count = i;
    return TAVIK_OK;
}

tavik_status kchip_read_raw(i2c_dev* dev, const sysfs_attr* a, uint8_t* buf, uint32_t len, const char* func) {
    // Cleared before the read because the trace below prints the first bytes even when the read
    // fails. It uses buf[0] without a test, so len must be at least 1.
    memset(buf, 0, len);
    tavik_status rc = com_bus_read(dev, dev->mfile, 0, buf, len, dev->dev_info.slave_addr,
                                   static_cast<uint8_t>(a->attr_id));
    TAVIK_TRACE_RW("%s(READ): %s off=%#x len=%d buf %x %x data=%d rc=%d\n", func, text_or_empty(a->name),
                   a->offset, static_cast<int>(len), buf[0], len > 1 ? buf[1] : 0, buf[0], rc);
    return rc;
}

tavik_status kchip_read_word(i2c_dev* dev, const sysfs_attr* a, uint16_t* word, const char* func) {
    uint8_t bytes[2] = {};
    tavik_status rc = kchip_read_raw(dev, a, bytes, sizeof(bytes), func);
    // The first byte is the low one: 0x34 then 0x12 gives 0x1234. On failure *word keeps its
    // earlier value.
    if (rc == TAVIK_OK)
        *word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return rc;
}

// With scale 1.0 and unit 0.001, the text "45000" becomes 45.0. *value is set to 0.0 before
// anything else, so neither a simulated device nor a failed read leaves an old reading behind.
tavik_status kchip_read_text(i2c_dev* dev, const sysfs_attr* a, double unit, double* value,
                             const char* func) {
    *value = 0.0;
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    char text[SYSFS_TEXT_MAX] = {};
    tavik_status rc = sysfs_read_attr_text(dev, dev->dev_info.slave_addr, static_cast<uint8_t>(a->attr_id),
                                           text, sizeof(text));
    // The text is converted only after a successful read, so a read error keeps its own code and
    // TAVIK_CR_ERROR is left to mean text that could not be converted.
    if (rc == TAVIK_OK && !attr_text_to_value(text, sizeof(text), unit, a->scale, value))
        rc = TAVIK_CR_ERROR;
    TAVIK_TRACE_RW("%s(READ): %s off=%#x len=%d buf %x %x data=%f rc=%d\n", func, text_or_empty(a->name), 0,
                   static_cast<int>(strnlen(text, sizeof(text))), static_cast<uint8_t>(text[0]),
                   static_cast<uint8_t>(text[1]), *value, rc);
    return rc;
}

tavik_status kchip_read_text(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    return kchip_read_text(dev, a, hwmon_unit_of(a->name), value, func);
}

bool kchip_query_add(sysfs_query_info* query, const sysfs_attr* a, double value) {
    sysfs_query_entry* e = next_entry(query);
    if (!e)
        return false;
    e->value.dval = value;
    // Tells readers of the entry which member of value was set; the two must be changed together.
    e->kind = SYSFS_VAL_DOUBLE;
    e->show = a->show;
    e->unit = a->param2;
    e->name = a->alias;
    TAVIK_TRACE_RW("SYSFS_SET_ATTR: dval=%3.02f attr_num=%d attr_name %s alias %s\n", value, a->attr_id,
                   text_or_empty(a->name), text_or_empty(a->alias));
    TAVIK_LOG_D("i=%d real=%3.02f attr_name %s alias %s attr_id %d\n", query->count, value,
                text_or_empty(a->name), text_or_empty(a->alias), a->attr_id);
    // Raised after the debug line, so the index logged there is that of the entry just filled.
    query->count++;
    return true;
}

// A full record is not an error: the status is TAVIK_OK and *full is true, though the attribute
// has been read. When the read fails, *full is not written, so the caller should initialise it and
// check the status first.
tavik_status kchip_query_add_as_read(i2c_dev* dev, const sysfs_attr* a, sysfs_query_info* query, bool* full,
                                     const char* func) {
    if (kchip_is_raw(a)) {
        uint16_t word = 0;
        CHECK_RC(kchip_read_word(dev, a, &word, func));
        *full = !kchip_query_add_word(query, a, word);
        return TAVIK_OK;
    }
    double value = 0.0;
    CHECK_RC(kchip_read_text(dev, a, &value, func));
    *full = !kchip_query_add(query, a, value);
    return TAVIK_OK;
}

bool kchip_query_add_word(sysfs_query_info* query, const sysfs_attr* a, uint16_t word) {
    sysfs_query_entry* e = next_entry(query);
    if (!e)
        return false;
    // Stored as read, without scale or unit applied, although the entry still carries the
    // attribute's unit word.
    e->value.hex16 = word;
    e->kind = SYSFS_VAL_HEX16;
    e->show = a->show;
    e->unit = a->param2;
    e->name = a->alias;
    TAVIK_TRACE_RW("SYSFS_SET_ATTR: val=%#x attr_num=%d attr_name %s alias %s\n", word, a->attr_id,
                   text_or_empty(a->name), text_or_empty(a->alias));
    query->count++;
    return true;
}

void kchip_query_begin(const i2c_dev* dev, const char* func) {
    TAVIK_LOG_D("%s i2c_addr 0x%x idx bus %d name %s type %d bus_id %d bus_type %d index=%d\n", func,
                dev->dev_info.slave_addr, dev->fs_bus, text_or_empty(dev->dev_info.name), dev->dev_info.type,
                dev->dev_info.bus_id, dev->bus_type, dev->index);
}

// The number logged is the record's total, which includes entries that were in it before this
// query began.
void kchip_query_end(const sysfs_query_info* query, const char* func) {
    TAVIK_LOG_D("%s collected %d attributes\n", func, query->count);
}
