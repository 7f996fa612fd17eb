#pragma once

// The FRU data of one device: the block-layout FRU of a device, and the field maps of the
// FRUs that keep their fields at fixed EEPROM offsets, behind PMBus block reads or behind
// the attributes of a kernel driver (power supplies, battery units, older modules). Every
// reader fills fru_field records, so all FRUs are looked up alike with com_get_fru_field.

#include <array>
#include <bitset>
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

// The bytes of plain field maps lie below this offset; rows reaching past it are read alone.
constexpr uint32_t FRU_MAP_SPAN = 256;
// Plain field maps are read in pieces of at most this many bytes, as whole EEPROMs are.
constexpr uint32_t FRU_MAP_PIECE = 32;
// The room of one block read that a probe keeps.
constexpr uint32_t FRU_MAP_BLOCK_ROOM = 64;

// What one caller has read of a device's FRU fields: the probe of a map keeps what it read,
// and the map read after it takes those bytes instead of reading them again. The caller
// owns it for the length of one call; handed another device, it starts afresh.
struct fru_map_bytes {
    const i2c_dev* dev = nullptr;
    std::array<uint8_t, FRU_MAP_SPAN> bytes{};
    std::bitset<FRU_MAP_SPAN> held;
    // The answer of the last block read of a PMBus row: its command, length and access.
    bool block_held = false;
    uint32_t block_offset = 0;
    uint32_t block_length = 0;
    uint8_t block_access = 0;
    std::array<uint8_t, FRU_MAP_BLOCK_ROOM> block{};
};

// The field getter of a power-supply or battery driver: fills row->data.
using fru_attr_getter = tavik_status (*)(i2c_dev* dev, fru_attr_row* row);

// `fru_status` gets the reason of a bad FRU (the result is then 0 and *out empty).
tavik_status id_get_fru_info(i2c_dev* dev, fru_block_fields** out, int32_t* count, int32_t* fru_status);
// `out` has room for FRU_MAX_FIELDS records. The rows' bytes are read in pieces of at most
// FRU_MAP_PIECE bytes, each byte once, taking those `held` has; the first row whose bytes lie
// in a piece that fails ends the read with its status, the rows before it filled.
tavik_status id_read_fru_fields(i2c_dev* dev, fru_field* out, uint32_t* out_count, const fru_map_row* map,
                                uint32_t count, fru_map_bytes* held = nullptr);
// A row whose block read `held` has takes its answer from there.
tavik_status id_read_fru_fields_pmbus(i2c_dev* dev, fru_field* out, uint32_t* out_count,
                                      const fru_map_row* map, uint32_t count, fru_map_bytes* held = nullptr);
tavik_status id_read_sysfs_fru_fields(i2c_dev* dev, fru_attr_row* map, fru_attr_getter getter, int32_t count,
                                      fru_field* out, int32_t* out_count);
// 0 when the "MANUFACTER" text of the one block contains `expected`.
tavik_status id_validate_sysfs_fru_manufacturer(const fru_block_fields* block, const char* expected);
// 0 when the field `name` of the map reads as `expected`, TAVIK_NOT_EXIST_FRU_INFO_FIELD when
// it reads otherwise (or the map has no such row), and the read's failure when every read of
// the named rows failed. With `held`, a plain row is read as the pieces of the map's read
// that hold it, and what was read is kept there for that read.
tavik_status id_read_fru_field(i2c_dev* dev, const fru_map_row* map, int32_t count, const char* name,
                               const char* expected, fru_map_bytes* held = nullptr);
// *result = 1 when the EEPROM holds a base block of major version 1 with the "ORVN" text.
tavik_status id_check_fru_format(i2c_dev* dev, uint8_t* result);
