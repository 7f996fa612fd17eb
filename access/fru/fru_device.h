#pragma once

// The FRU data of one device: the block-layout FRU of a device, and the field maps of the
// FRUs that keep their fields at fixed EEPROM offsets, behind PMBus block reads or behind
// the attributes of a kernel driver (power supplies, battery units, older modules). Every
// reader fills fru_field records, so all FRUs are looked up alike with com_get_fru_field.

#include <cstdint>

#include "access/bus/sysfs_dev.h"  // fru_attr_row
#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "access/record/i2c_dev.h"
#include "common/status.h"

// One row of a device field map (catalogue data).
struct fru_map_row {
    const char* name;
    uint32_t offset;  // register offset or PMBus command
    uint32_t length;  // bytes to read
    fru_value_type kind;
    int32_t data_start;      // -1: the bytes read are the field; else where its characters begin
    int32_t length_index;    // the byte that holds the field's real length in a block read
    int32_t access;          // last argument of the bus read (width or attribute id); -1 plain maps
    int32_t first_part_len;  // a field handed out in two block reads: characters in the first
    int32_t second_access;   // access argument of the second read; -1 none
};

// The field getter of a power-supply or battery driver: fills row->data.
using fru_attr_getter = tavik_status (*)(i2c_dev* dev, fru_attr_row* row);

// `fru_status` gets the reason of a bad FRU (the result is then 0 and *out empty).
tavik_status id_get_fru_info(i2c_dev* dev, fru_block_fields** out, int32_t* count, int32_t* fru_status);
// `out` has room for FRU_MAX_FIELDS records.
tavik_status id_read_fru_fields(i2c_dev* dev, fru_field* out, uint32_t* out_count, const fru_map_row* map,
                                uint32_t count);
tavik_status id_read_fru_fields_pmbus(i2c_dev* dev, fru_field* out, uint32_t* out_count,
                                      const fru_map_row* map, uint32_t count);
tavik_status id_read_sysfs_fru_fields(i2c_dev* dev, fru_attr_row* map, fru_attr_getter getter, int32_t count,
                                      fru_field* out, int32_t* out_count);
// 0 when the "MANUFACTER" text of the one block contains `expected`.
tavik_status id_validate_sysfs_fru_manufacturer(const fru_block_fields* block, const char* expected);
// 0 when the field `name` of the map reads as `expected`, TAVIK_NOT_EXIST_FRU_INFO_FIELD when
// it reads otherwise (or the map has no such row), and the read's failure when every read of
// the named rows failed.
tavik_status id_read_fru_field(i2c_dev* dev, const fru_map_row* map, int32_t count, const char* name,
                               const char* expected);
// *result = 1 when the EEPROM holds a base block of major version 1 with the "ORVN" text.
tavik_status id_check_fru_format(i2c_dev* dev, uint8_t* result);
