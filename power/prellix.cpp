// PRELLIX operations: the block table, the query of every block, one block's read and write,
// the FRU read, the dirty-block list, the initialisation handshake and the dump.

#include "power/prellix.h"

#include <cstdio>
#include <cstring>

#include "common/hex_dump.h"
#include "common/log.h"
#include "power/prellix_frames.h"

namespace {

// The block that holds the client's access credentials: its data never reach a screen or a
// log, only its header line does.
constexpr uint8_t kCredentialsBlock = 10;

// The PRELLIX status codes 102 to 111 are the wire statuses 1 to 10 shifted by this.
constexpr int32_t kWireStatusBase = 101;

}  // namespace

// clang-format off
const prellix_block_entry prellix_block_table[PRELLIX_BLOCK_COUNT] = {
    {0, "prellix_state_block"},
    {1, "em_controlled_gpios"},
    {2, "clnt_controlled_gpios"},
    {3, "enclosure_product_name"},
    {4, "enclosure_serail_number"},
    {5, "mgr_ipv4_curr_config"},
    {6, "client_in_band_ipv4_curr_config"},
    {7, "url_to_main_mgmt_page_of_client"},
    {8, "mgmt_network_phy_mac_detailes"},
    {9, "bay_number_1_n"},
    {10, "client_access_credentials"},
    {11, "manager_ipv6_1"},
    {12, "client_in_band_ipv6_curr_config_1"},
    {13, "caution_threshold_1"},
    {14, "caution_threshold_2"},
    {15, "current_sensor_readings_1"},
    {16, "current_sensor_readings_2"},
    {17, "client_system_control"},
    {18, "client_capabilities"},
    {19, "client_availability"},
    {20, "client_in_band_ipv4_curr_ctrl"},
    {21, "client_in_band_ipv4_curr_ctrl_1"},
    {22, "client_in_band_ipv4_curr_ctrl_2"},
    {23, "client_in_band_ipv4_curr_ctrl_3"},
    {24, "client_in_band_ipv4_curr_ctrl_4"},
    {25, "client_in_band_ipv4_curr_ctrl_5"},
    {26, "system_time_settings"},
    {27, "high_speed_signal_line_losses_1_tx_rx"},
    {28, "high_speed_signal_line_losses_2_tx_rx"},
    {29, "high_speed_signal_line_losses_3_tx_rx"},
    {30, "high_speed_signal_line_losses_4_tx_rx"},
    {31, "interconnect_ready"},
    {32, "down_lane_enable_disable_control"},
    {33, "client_control"},
    {34, "client_internal_firmware_version"},
    {35, "management_domain_id"},
    {36, "em_system_request"},
    {37, "client_in_band_ipv6_curr_config_2"},
    {38, "client_in_band_ipv6_curr_config_3"},
    {39, "startup_sequence_string_control"},
    {40, "startup_sequence_string_status"},
    {41, "high_speed_signal_line_losses_5_tx_rx"},
    {42, "high_speed_signal_line_losses_6_tx_rx"},
    {43, "high_speed_signal_line_losses_7_tx_rx"},
    {44, "high_speed_signal_line_losses_8_tx_rx"},
    {45, "critical_threshold_1"},
    {46, "critical_threshold_2"},
    {47, "cross_lane_enable_disable_control"},
    {48, "peer_node_id"},
    {49, "domain_name_suffix"},
    {50, "host_name"},
    {253, "prellix_gpio_map"},
    {254, "peer_prellix_client_record"},
    {255, "prellix_client_record"},
};
// clang-format on

tavik_status prellix_query(i2c_dev* dev, prellix_block* blocks) {
    CHECK_PARAM(dev && blocks);
    for (int i = 0; i < PRELLIX_BLOCK_COUNT; ++i) {
        prellix_block& b = blocks[i];
        // Cleared before each read because the decoder copies only the bytes that came back: after
        // a 16-byte answer the other 48 bytes are zero and not left over from an earlier query.
        memset(b.data, 0, sizeof b.data);
        const tavik_status rc =
            prellix_read(dev, prellix_block_table[i].id, PRELLIX_BLOCK_DATA, &b.size, b.data);
        // Undoes the shift of the status mapping: wire status 1 comes back as 102 and is stored as
        // 1, wire status 10 as 111 and stored as 10. A failure from outside that range, such as a
        // bus error, has 101 taken off too, so its code is not a wire status.
        b.code = rc == TAVIK_OK ? 0 : static_cast<int32_t>(rc) - kWireStatusBase;
    }
    // One failed block does not stop the loop or change this result; callers have to look at the
    // code of each record.
    return TAVIK_OK;
}

// A read is two separate transfers, the request and then the fetch of the answer, so nothing else
// may talk to the chip between them. `data` needs room for `length` bytes.
tavik_status prellix_read(i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* count, uint8_t* data) {
    CHECK_PARAM(dev && data);
    CHECK_PARAM(length <= PRELLIX_MAX_LENGTH);
    // If the request cannot be built or written, no answer is fetched, since there would be none
    // that belongs to it.
    CHECK_RC(id_prellix_send_read_message(dev, block_id, PRELLIX_OPER_READ, length));
    return id_prellix_recieve_read_message(dev, length, count, data);
}

tavik_status prellix_fruread(i2c_dev* dev, uint8_t request_length, uint32_t length, int32_t* count,
                             uint8_t* data) {
    CHECK_PARAM(dev && data);
    CHECK_PARAM(length <= PRELLIX_MAX_LENGTH);
    // The 0 is the byte offset into the FRU area. `request_length` is what the chip is asked for,
    // while `length` sizes the bus read and caps the copy; with 8 and 16 the request says 8 and
    // the bus read takes 16 bytes plus 4 of framing.
    CHECK_RC(id_prellix_send_read_fru_message(dev, 0, PRELLIX_OPER_FRU_READ, request_length));
    return id_prellix_recieve_read_message(dev, length, count, data);
}

tavik_status prellix_write(i2c_dev* dev, uint8_t block_id, uint32_t length, const uint8_t* data) {
    CHECK_PARAM(dev && data);
    // The upper bound of `length` is checked by the message builder, which refuses an oversized
    // payload before anything is sent.
    CHECK_RC(id_prellix_send_message(dev, block_id, PRELLIX_CMD_WRITE, length, data));
    // The answer is one status byte and its CRC. It is fetched without an output buffer because
    // the returned status already carries it.
    return id_prellix_recieve_message(dev, 1, nullptr);
}

tavik_status prellix_dirty(i2c_dev* dev, uint32_t* count, uint8_t bitmap[PRELLIX_BITMAP_BYTES]) {
    CHECK_PARAM(dev && count && bitmap);
    // Block id 0 makes the builder leave the id byte out, so this frame is the command, a zero
    // length and the CRC, 4 bytes in all.
    CHECK_RC(id_prellix_send_message(dev, 0, PRELLIX_CMD_DIRTY, 0, nullptr));
    return id_prellix_recieve_dirty_message(dev, count, bitmap);
}

tavik_status prellix_startinit(i2c_dev* dev) {
    // The first 1 counts the command byte itself, so no payload follows it; the second is the
    // single status byte expected back.
    return id_prellix_send_recieve_message(dev, PRELLIX_CMD_START_INIT, 1, 1, nullptr);
}

tavik_status prellix_stopinit(i2c_dev* dev, uint8_t value) {
    // The value is the status of the step before: 0, or a PRELLIX code that goes back to the
    // chip as its own wire status.
    const uint8_t wire = static_cast<uint8_t>(value % kWireStatusBase);
    // The length 2 is the command plus this one byte. By the modulo 0 stays 0, 102 becomes 1 and
    // 111 becomes 10. The address of a local is enough because the byte is copied into the frame
    // before the call returns.
    return id_prellix_send_recieve_message(dev, PRELLIX_CMD_STOP_INIT, 2, 1, &wire);
}

tavik_status prellix_uninit(i2c_dev* dev) {
    return id_prellix_send_recieve_message(dev, PRELLIX_CMD_UNINIT, 1, 1, nullptr);
}

void prellix_dump(const prellix_block* blocks, uint8_t to_stdout) {
    // A null array is ignored silently, as there is no status to return.
    if (!blocks)
        return;
    for (int i = 0; i < PRELLIX_BLOCK_COUNT; ++i) {
        const prellix_block& b = blocks[i];
        // Records and table share the index, so the array must be in table order, as prellix_query
        // fills it; a record carries no id of its own.
        const prellix_block_entry& entry = prellix_block_table[i];
        if (to_stdout)
            printf("Block %2d %s read size %2d\n code %d\n", entry.id, entry.name, b.size, b.code);
        else
            TAVIK_LOG_N("Block %2d %s read size %2d\n code %d\n", entry.id, entry.name, b.size, b.code);
        // This test has to stay between the header line and the hex dump, or the credentials would
        // be printed.
        if (entry.id == kCredentialsBlock)
            continue;
        // The size is clamped at both ends before it bounds the dump: -1 gives 0 bytes, and 80
        // gives the 64 that the record holds. Without the test for negatives the cast would turn
        // -1 into a huge count.
        const uint32_t size = b.size < 0 ? 0 : static_cast<uint32_t>(b.size);
        hex_dump(b.data, size < PRELLIX_BLOCK_DATA ? size : PRELLIX_BLOCK_DATA, to_stdout);
    }
}
