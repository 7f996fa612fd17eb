// The firmware of the battery-backed supplies, battery units and TPS53679 regulators (whether a
// burn runs on the unit, the version it reports, the burn itself) and the versions of the
// switch and bridge ASICs.

#include "access/device/dev_firmware.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/helper.h"
#include "access/record/i2c_dev.h"
#include "common/byteorder.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/pec.h"
#include "common/small_helpers.h"
#include "drivers/regulators.h"
#include "host/host.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"

namespace {

// The two outcomes id_get_dev_fw_version writes into query_status from the driver's result.
// QS_BUSY_FW_BURN is set separately, before the driver is asked.
constexpr uint32_t kVersionOk = 0;
constexpr uint32_t kVersionFailed = 8;

}  // namespace

// The status byte is asked of the companion, the record the drivers work on, and reduced to a
// flag. The flag is cleared before the switch, so an unsupported type, a missing companion or a
// failed read leaves it at 0.
tavik_status id_get_dev_fw_upgrade_status(i2c_dev* dev, uint8_t* busy) {
    CHECK_PARAM(dev);
    CHECK_PARAM(busy);
    CHECK_RC(id_support_dev_fw(dev));
    *busy = 0;
    uint8_t status = 0;
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case PMBUS_PS_BBU:
    case PMBUS_PS_FAN:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = pmbus_ps_get_fw_upgrade_status(dev->companion, &status);
        break;
    case SBS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = sbs_bbu_get_fw_upgrade_status(dev->companion, &status);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    CHECK_RC(rc);
    // ISP_NO_ERROR counts as busy too: it is the answer start_isp and download_image get from a
    // unit that is in programming mode and ready for the next chunk. A unit outside a burn answers
    // something else, such as ISP_NOT_PROGRAMMING, and the flag stays 0.
    if (status == ISP_NO_ERROR || status == ISP_BUSY) {
        TAVIK_LOG_N("%s(%d) device %s FW burn status 0x%02x %s\n", __func__, __LINE__,
                    dev->dev_info.name ? dev->dev_info.name : "", status, isp_status_name(status));
        *busy = 1;
    }
    return TAVIK_OK;
}

tavik_status id_get_dev_fw_version(i2c_dev* dev, dev_fw_ver_info* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    CHECK_RC(id_support_dev_fw(dev));
    const uint32_t type = dev->dev_info.type;
    // Leans on the order of the type enum: a type handled in the switch below must not be numbered
    // under PMBUS_PS_BBU, or its case is not reached.
    if (type < PMBUS_PS_BBU)
        return TAVIK_UNSUPPORTED_DEV;
    tavik_status rc = TAVIK_OK;
    switch (type) {
    case PMBUS_PS_BBU:
    case SBS_BBU: {
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        uint8_t busy = 0;
        // While a burn runs the unit is not asked for its version; the record says so and the call
        // succeeds. If the burn status itself cannot be read, the version is tried all the same.
        if (id_get_dev_fw_upgrade_status(dev, &busy) == TAVIK_OK && busy) {
            version->query_status = QS_BUSY_FW_BURN;
            return TAVIK_OK;
        }
        rc = type == PMBUS_PS_BBU ? pmbus_ps_get_fw_version(dev->companion, version)
                                  : sbs_bbu_get_fw_version(dev->companion, version);
        break;
    }
    case TPS53679:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = tps53679_get_revision(dev->companion, version);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    // A failure shows twice here, in the record and in the return value, whereas the ASIC getters
    // below go through settle and answer TAVIK_OK.
    version->query_status = rc == TAVIK_OK ? kVersionOk : kVersionFailed;
    return rc;
}

// ---- The burn ----

namespace {

// Four full chunks of 16 bytes make one block, so download_image pauses after every fourth chunk.
constexpr int32_t kBurnBlockSize = 64;
constexpr uint32_t kBlockDelayUs = 50000;
constexpr uint32_t kStartDelayMs = 1000;
constexpr uint32_t kExitDelayMs = 10000;
// Counts the tries after the first one: start_isp runs with retry 0 to 5.
constexpr int kStartRetries = 5;

// The PEC covers the address byte, the register and the bytes after it.
uint8_t isp_pec(uint8_t addr, const std::vector<uint8_t>& wire) {
    // The register has to be the first byte of wire, although isp_write later sends it apart from
    // the rest. A PEC taken without it would not match what goes over the bus.
    return pec_calc(0, addr, 0, wire.data(), static_cast<int>(wire.size()));
}

// One message through the i2c-dev interface: the register is a one-byte offset.
int isp_write(uint16_t bus, uint8_t addr, uint8_t reg, const std::vector<uint8_t>& bytes) {
    // The bytes must not hold the register again, because it already goes out as the offset. A
    // negative result means failure, here and in isp_read_status.
    return orvn_i2c_write(bus, addr, reg, 1, bytes.data(), static_cast<int>(bytes.size()));
}

// Two bytes are read, but the burn decides on status[0] alone; status[1] appears only in a log
// line.
int isp_read_status(uint16_t bus, uint8_t addr, uint8_t status[2]) {
    return orvn_i2c_read(bus, addr, ISP_STATUS_REG, 1, status, 2);
}

void sleep_ms(uint32_t ms) {
    // Widened before the multiplication, so a delay above 4,294,967 ms does not wrap in 32 bits.
    tavik::host().sleep_us(static_cast<uint64_t>(ms) * 1000);
}

// Puts the unit into programming mode: up to six attempts of the write and the status read.
tavik_status start_isp(uint16_t bus, uint8_t addr) {
    TAVIK_LOG_N("%s(%d) Write Firmware Update command to start ISP\n", __func__, __LINE__);
    const std::vector<uint8_t> start = isp_mode_msg(addr, true);
    // The loop has no condition of its own. It ends by a return, either on ISP_NO_ERROR or once
    // retry reaches kStartRetries.
    for (int retry = 0;; ++retry) {
        uint8_t status[2] = {};
        int rc = isp_write(bus, addr, ISP_MODE_REG, start);
        // These two flags keep how far the attempt got (write failed, status read failed, or wrong
        // status), so that the messages below can tell the three apart after rc has been
        // overwritten.
        const bool written = rc >= 0;
        bool read = false;
        if (written) {
            TAVIK_LOG_D("%s(%d) Write Firmware Update command to start ISP succeeded after %d retries\n",
                        __func__, __LINE__, retry);
            TAVIK_LOG_D("(%d) sleep now %d msec\n", __LINE__, kStartDelayMs);
            // The unit gets a second to enter programming mode before it is asked. A failed write
            // skips this wait and is tried again at once.
            sleep_ms(kStartDelayMs);
            rc = isp_read_status(bus, addr, status);
            read = rc >= 0;
            // Nothing but ISP_NO_ERROR will do: ISP_BUSY also uses up an attempt and sends the
            // start command again.
            if (read && status[0] == ISP_NO_ERROR) {
                TAVIK_LOG_N("%s(%d) Read Firmware Update Status 0x%02x (%s) after %d retries\n", __func__,
                            __LINE__, status[0], isp_status_name(status[0]), retry);
                return TAVIK_OK;
            }
        }
        if (retry >= kStartRetries) {
            if (!written)
                TAVIK_LOG_E("(%d) Firmware Update command to start ISP failed rc=%d retry=%d\n", __LINE__, rc,
                            retry);
            else if (!read)
                TAVIK_LOG_E("(%d) Firmware Update Status read failed 0x%02x 0x%02x rc=%d retry=%d\n",
                            __LINE__, status[0], status[1], rc, retry);
            else
                TAVIK_LOG_E("(%d) Firmware Update Status 0x%02x (%s) rc=%d retry=%d\n", __LINE__, status[0],
                            isp_status_name(status[0]), rc, retry);
            return TAVIK_CR_ERROR;
        }
        if (written && !read)
            TAVIK_LOG_D("%s(%d) Read Firmware Update Status transaction failed after try %d - retry...\n",
                        __func__, __LINE__, retry);
        else if (written)
            TAVIK_LOG_D("%s(%d) Read Firmware Update Status 0x%02x (%s) after try %d - retry...\n", __func__,
                        __LINE__, status[0], isp_status_name(status[0]), retry);
    }
}

// Sends the image in chunks of up to 16 bytes, each acknowledged by the unit's status; a
// pause after each block of `block_size` bytes lets the unit write it.
tavik_status download_image(uint16_t bus, uint8_t addr, int32_t block_size, const uint8_t* image,
                            int32_t size) {
    // An image shorter than 16 bytes goes out as a single short chunk. One of 40 bytes is sent as
    // 16, 16 and 8.
    int32_t chunk = std::min<int32_t>(ISP_MAX_CHUNK, size);
    for (int32_t offset = 0; offset < size;) {
        const uint32_t off = static_cast<uint32_t>(offset);
        if (isp_write(bus, addr, ISP_DOWNLOAD_REG, isp_download_msg(addr, off, image + offset, chunk)) < 0) {
            TAVIK_LOG_E("(%d) Firmware Image Download command failed between 0x%08x - 0x%08x\n", __LINE__,
                        off, off + static_cast<uint32_t>(chunk) - 1);
            return TAVIK_CR_ERROR;
        }
        // Tested on the end of the chunk just sent: with blocks of 64, the chunk at offset 48 ends
        // at 64 and is followed by the pause, the one at 32 is not. The pause comes before the
        // status read, so the unit is asked after it had time to write. A block_size of 0 or less
        // turns pauses off and keeps the modulo from dividing by zero.
        if (block_size > 0 && (offset + chunk) % block_size == 0)
            tavik::host().sleep_us(kBlockDelayUs);
        uint8_t status[2] = {};
        if (isp_read_status(bus, addr, status) < 0) {
            TAVIK_LOG_E("(%d) Firmware Update Status read failed off 0x%08x\n", __LINE__, off);
            return TAVIK_CR_ERROR;
        }
        // There is no retry during the download: any other status, ISP_BUSY included, ends it with
        // an error.
        if (status[0] != ISP_NO_ERROR) {
            TAVIK_LOG_E("(%d) Firmware Update Status 0x%02x off 0x%08x\n", __LINE__, status[0], off);
            return TAVIK_CR_ERROR;
        }
        offset += chunk;
        // Offset has already moved on, so this sizes the next chunk. With 40 bytes, at offset 32
        // the sum 48 exceeds 40 and the chunk becomes 8; at offset 40 it becomes 0 and the loop
        // ends.
        if (offset + ISP_MAX_CHUNK > size)
            chunk = size - offset;
    }
    return TAVIK_OK;
}

// Leaves programming mode in a single attempt. The size is used for the log messages only.
tavik_status exit_isp(uint16_t bus, uint8_t addr, int32_t size) {
    const uint32_t off = static_cast<uint32_t>(size);
    TAVIK_LOG_N("%s(%d) Write Firmware Update command to exit ISP\n", __func__, __LINE__);
    int rc = isp_write(bus, addr, ISP_MODE_REG, isp_mode_msg(addr, false));
    if (rc < 0) {
        TAVIK_LOG_E("(%d) Firmware Update command to exit ISP failed rc=%d\n", __LINE__, rc);
        return TAVIK_CR_ERROR;
    }
    TAVIK_LOG_D("(%d) sleep now %d msec, then read 0xFC Firmware Update Status\n", __LINE__, kExitDelayMs);
    sleep_ms(kExitDelayMs);
    uint8_t status[2] = {};
    rc = isp_read_status(bus, addr, status);
    if (rc < 0) {
        TAVIK_LOG_E("(%d) Firmware Update Status read failed off 0x%08x rc=%d retry=%d\n", __LINE__, off, rc,
                    0);
        return TAVIK_CR_ERROR;
    }
    // Two answers count as success: ISP_NOT_PROGRAMMING from a unit that has already left
    // programming mode, and ISP_NO_ERROR.
    if (status[0] != ISP_NO_ERROR && status[0] != ISP_NOT_PROGRAMMING) {
        TAVIK_LOG_E("(%d) Firmware Update Status 0x%02x (%s) on exit off 0x%08x rc=%d retry=%d off=0x%08x\n",
                    __LINE__, status[0], isp_status_name(status[0]), off, rc, 0, off);
        return TAVIK_CR_ERROR;
    }
    TAVIK_LOG_N("(%d) Burning device completed with status 0x%02x (%s)\n", __LINE__, status[0],
                isp_status_name(status[0]));
    return TAVIK_OK;
}

}  // namespace

// Two bytes come back, the mode and the PEC. The register goes into the PEC but not into the
// result, since isp_write adds it.
std::vector<uint8_t> isp_mode_msg(uint8_t addr, bool start) {
    const uint8_t mode = start ? 1 : 0;
    return {mode, isp_pec(addr, {ISP_MODE_REG, mode})};
}

// The result is the offset in four bytes, most significant first, then the data and the PEC. A
// full chunk at offset 0x140 starts 00 00 01 40 and is 21 bytes long.
std::vector<uint8_t> isp_download_msg(uint8_t addr, uint32_t offset, const uint8_t* data, int length) {
    // Null data or a negative length gives a message without data bytes, and a length above 16 is
    // cut to 16 rather than refused.
    const int count = data ? std::clamp(length, 0, ISP_MAX_CHUNK) : 0;
    std::vector<uint8_t> wire;
    // The 6 are the register, four offset bytes and the PEC.
    wire.reserve(static_cast<size_t>(count) + 6);
    wire.push_back(ISP_DOWNLOAD_REG);
    for (int shift = 24; shift >= 0; shift -= 8)
        wire.push_back(static_cast<uint8_t>(offset >> shift));
    for (int i = 0; i < count; ++i)
        wire.push_back(data[i]);
    // The PEC has to be taken while the register still leads the buffer; only then is the register
    // dropped.
    wire.push_back(isp_pec(addr, wire));
    wire.erase(wire.begin());
    return wire;
}

namespace {

// The whole image file, or TAVIK_BAD_PARAMS for one that is missing, empty or unreadable.
tavik_status load_image(const char* image_path, std::unique_ptr<uint8_t[]>* image, int* size) {
    *size = alloc_file_buf(image_path, image, 1);
    if (*size <= 0 || read_file_to_buf(image_path, image->get(), *size) != 0)
        return TAVIK_BAD_PARAMS;
    return TAVIK_OK;
}

}  // namespace

tavik_status burn_bbu_psu_acbel(uint16_t bus, uint8_t addr, int32_t block_size, const char* image_path) {
    CHECK_PARAM(image_path);
    std::unique_ptr<uint8_t[]> image;
    int size = 0;
    // The whole image is in memory before the first bus write, so a file error cannot occur in the
    // middle of a burn.
    CHECK_RC(load_image(image_path, &image, &size));
    TAVIK_LOG_N(
        "Burning device with image file %s of size %d bytes (0x%08x) \nblock size %d block delay %d msec\n",
        image_path, size, static_cast<unsigned>(size), block_size, kBlockDelayUs);
    CHECK_RC(start_isp(bus, addr));
    CHECK_RC(download_image(bus, addr, block_size, image.get(), size));
    return exit_isp(bus, addr, size);
}

tavik_status id_dev_fw_burn(i2c_dev* dev, const char* image_path) {
    CHECK_PARAM(dev);
    CHECK_PARAM(image_path);
    CHECK_RC(id_support_dev_fw(dev));
    // Narrower than the version getter: a TPS53679 can report its version but is not burned here.
    if (dev->dev_info.type != PMBUS_PS_BBU && dev->dev_info.type != SBS_BBU)
        return TAVIK_UNSUPPORTED_DEV;
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    // A dry run reads the image as the burn does, so a bad one fails the same way, and sends
    // nothing to the unit.
    if (com_is_dev_simulated(dev)) {
        std::unique_ptr<uint8_t[]> image;
        int size = 0;
        CHECK_RC(load_image(image_path, &image, &size));
        printf("-I- dry run: would burn %s into %s\n", image_path, text(dev->hier_name));
        return TAVIK_OK;
    }
    return burn_bbu_psu_acbel(dev->companion->dev_info.bus_id, dev->companion->dev_info.slave_addr,
                              kBurnBlockSize, image_path);
}

// ---- Switch ASIC versions ----

namespace {

uint32_t be_word(const uint8_t* image, int index) {
    // The index counts words, not bytes: index 1 starts at byte 4. Assembling from single bytes
    // works on any host byte order and alignment, and the casts keep a top byte of 0x80 or more
    // from being shifted into a sign bit.
    const uint8_t* b = image + 4 * index;
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

uint16_t low16(uint32_t w) {
    return static_cast<uint16_t>(w & 0xFFFF);
}

tavik_status read_asic(i2c_dev* dev, uint32_t asic_addr, uint8_t* image, uint32_t length) {
    // The version registers lie at addresses such as 0x60040, which do not fit into a one- or
    // two-byte offset.
    constexpr uint8_t kAsicOffsetWidth = 4;
    CHECK_RC(
        com_bus_read(dev, dev->mfile, asic_addr, image, length, dev->dev_info.slave_addr, kAsicOffsetWidth));
    return TAVIK_OK;
}

void fill(fw_ver_info* version, const asic_fw_words& words) {
    version->major = words.word[0];
    version->minor = words.word[1];
    version->sub_minor = words.word[2];
    version->fourth = words.word[3];
}

// The record's outcome: a failed read is the record's status, not the call's.
tavik_status settle(fw_ver_info* version, tavik_status read, const asic_fw_words& words) {
    // On a failed read neither the words nor valid are written, so the caller has to look at
    // query_status before using the numbers.
    if (read != TAVIK_OK) {
        version->query_status = QS_ERROR;
        return TAVIK_OK;
    }
    fill(version, words);
    version->query_status = QS_OK;
    version->valid = 1;
    return TAVIK_OK;
}

}  // namespace

// One byte per number, with the top byte ignored: 00 0A 02 05 gives 10, 2, 5 and a fourth word of
// 0.
asic_fw_words decode_zr3_fw_ver(const uint8_t image[4]) {
    const uint32_t w = be_word(image, 0);
    return {{static_cast<uint16_t>((w >> 16) & 0xFF), static_cast<uint16_t>((w >> 8) & 0xFF),
             static_cast<uint16_t>(w & 0xFF), 0}};
}

// The major number is the upper half of the first word, whose lower half is ignored; the second
// word holds minor and sub-minor. 00 1B 00 00 07 D0 01 2C gives 27, 2000, 300.
asic_fw_words decode_fw_ver(const uint8_t image[8]) {
    const uint32_t w0 = be_word(image, 0), w1 = be_word(image, 1);
    return {{static_cast<uint16_t>(w0 >> 16), static_cast<uint16_t>(w1 >> 16), low16(w1), 0}};
}

// The register order differs from the record's: the second word is the fourth number. Lower halves
// 1, 2, 3, 4 come out as 1, 3, 4, 2.
asic_fw_words decode_fit_min_ver(const uint8_t image[16]) {
    return {{low16(be_word(image, 0)), low16(be_word(image, 2)), low16(be_word(image, 3)),
             low16(be_word(image, 1))}};
}

tavik_status zr3_get_fw_ver(i2c_dev* dev, asic_fw_words* words) {
    CHECK_PARAM(dev);
    CHECK_PARAM(words);
    uint8_t image[4] = {};
    CHECK_RC(read_asic(dev, ZR3_FW_VER_ADDR, image, sizeof(image)));
    *words = decode_zr3_fw_ver(image);
    return TAVIK_OK;
}

// The ASIC and bridge registers share one 8-byte layout, so the two getters below differ in the
// address alone. The words are written only after a good read.
tavik_status get_fw_ver(i2c_dev* dev, asic_fw_words* words, uint32_t asic_addr) {
    CHECK_PARAM(dev);
    CHECK_PARAM(words);
    uint8_t image[8] = {};
    CHECK_RC(read_asic(dev, asic_addr, image, sizeof(image)));
    *words = decode_fw_ver(image);
    return TAVIK_OK;
}

tavik_status get_asic_fw_ver(i2c_dev* dev, asic_fw_words* words) {
    return get_fw_ver(dev, words, ASIC_FW_VER_ADDR);
}

tavik_status get_bridge_fw_ver(i2c_dev* dev, asic_fw_words* words) {
    return get_fw_ver(dev, words, BRIDGE_FW_VER_ADDR);
}

tavik_status zr4_get_fit_min_ver(i2c_dev* dev, asic_fw_words* words) {
    CHECK_PARAM(dev);
    CHECK_PARAM(words);
    uint8_t image[16] = {};
    CHECK_RC(read_asic(dev, FIT_MIN_VER_ADDR, image, sizeof(image)));
    *words = decode_fit_min_ver(image);
    return TAVIK_OK;
}

tavik_status id_get_fw_ver(i2c_dev* dev, fw_ver_info* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    // The switch and bridge ASICs carry the version registers.
    CHECK_RC(com_is_asic_dev_type(dev->dev_info.type));
    // Set before the read, so that a record with QS_ERROR still tells which device it belongs to.
    version->dev = dev;
    asic_fw_words words{};
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case ZR4:
    case QD:
    case HD:
    case VLM:
    case KW:
    case QD_INTER:
    case FTN:
    case QD_THERM:
        rc = get_asic_fw_ver(dev, &words);
        break;
    case ZR3:
        rc = zr3_get_fw_ver(dev, &words);
        break;
    case TESSELAR:
        rc = get_bridge_fw_ver(dev, &words);
        break;
    // Reached by a type that com_is_asic_dev_type lets through but that has no reader above. A new
    // ASIC type needs a case here as well.
    default:
        TAVIK_LOG_E("Unsupported dev type %s on get_fw_ver\n",
                    dev_type_name(static_cast<int>(dev->dev_info.type)));
        return TAVIK_UNSUPPORTED_DEV;
    }
    return settle(version, rc, words);
}

tavik_status id_get_fit_min_ver(i2c_dev* dev, fw_ver_info* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    CHECK_RC(id_support_fit_min_ver(dev));
    asic_fw_words words{};
    // settle takes the words by reference, so it sees what the read stored whichever argument is
    // evaluated first. Passed by value, they could be copied before the read.
    return settle(version, zr4_get_fit_min_ver(dev, &words), words);
}
