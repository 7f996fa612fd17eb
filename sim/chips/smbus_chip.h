#pragma once

// A chip that speaks SMBus commands: the first byte of a write is the command, the bytes
// after it the value (byte, word, or block with its length byte); a read answers the value
// of the last command. Chip models (sensors, PMBus supplies, controllers) declare their
// registers and set values; the wire protocol, PEC and PMBus paging live here.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

// SMBus packet error code: CRC-8 with polynomial x^8 + x^2 + x + 1, over every byte on the
// wire including the address bytes.
uint8_t smbus_pec(const std::vector<uint8_t>& bytes);

class SmbusChip : public I2cChip {
public:
    enum class Kind {
        byte,
        word,            // SMBus order: low byte first
        word_msb_first,  // high byte first, as LM75-style temperature registers
        block,           // length byte, then the bytes
        send_byte,       // a command without data (CLEAR_FAULTS)
    };
    enum Flags : unsigned {
        read_only = 1,      // a write is NAKed
        clear_on_read = 2,  // a read returns the value and clears it (status latches)
        paged = 4,          // one value per PMBus page
    };
    static constexpr uint8_t kPage = 0x00;

    void add_register(uint8_t cmd, Kind kind, unsigned flags = 0);
    bool has_register(uint8_t cmd) const { return find(cmd) != nullptr; }
    // PMBus paging: command 0x00 becomes PAGE, selecting one of `pages` for paged registers;
    // a page out of range is NAKed.
    void set_pages(int pages);

    void set(uint8_t cmd, uint32_t value, int page = 0);
    void set_block(uint8_t cmd, const std::vector<uint8_t>& bytes, int page = 0);
    uint32_t get(uint8_t cmd, int page = 0) const;
    std::vector<uint8_t> block(uint8_t cmd, int page = 0) const;
    int page() const { return page_; }

    // Accepted writes and send-byte commands, in order.
    struct Write {
        int page;
        uint8_t cmd;
        std::vector<uint8_t> value;  // as on the wire, without length byte and PEC
    };
    const std::vector<Write>& writes() const { return writes_; }
    // Writes refused for a wrong PEC byte.
    int pec_errors() const { return pec_errors_; }

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
    void on_stop() override;
    void on_attach(int bus, uint8_t addr) override {
        addr_ = addr;
        (void)bus;
    }

protected:
    // A model may refuse a value (answering false NAKs the write) or act on it.
    virtual bool on_store(int /*page*/, uint8_t /*cmd*/, const std::vector<uint8_t>& /*value*/) {
        return true;
    }
    virtual void on_command(int /*page*/, uint8_t /*cmd*/) {}

private:
    struct Value {
        uint32_t num = 0;
        std::vector<uint8_t> bytes;
    };
    // A register's values are `count` entries of values_ from `first`: one pool for every
    // register, so a chip with a dozen registers makes no allocation per register.
    struct Reg {
        Kind kind;
        unsigned flags;
        uint32_t first;
        uint32_t count;
    };
    // Room in values_ for `count` fresh values; answers the first's index.
    uint32_t take_values(size_t count);
    // The register's values, grown to `count` at least (moved to the pool's end when they grow).
    void grow(Reg& r, size_t count);
    Reg* find(uint8_t cmd);
    const Reg* find(uint8_t cmd) const;
    Value& value_of(Reg& r, int page);
    const Value* value_of(const Reg& r, int page) const;
    std::vector<uint8_t> response(const Reg& r, const Value& v) const;

    // A register's place in regs_ plus one, by command (0: none): a chassis holds thousands of
    // registers, and a table of places saves a tree node for each.
    std::array<uint16_t, 256> place_{};
    std::vector<Reg> regs_;
    std::vector<Value> values_;
    std::vector<Write> writes_;
    int pages_ = 0;
    int page_ = 0;
    uint8_t addr_ = 0;
    uint8_t cmd_ = 0;
    bool cmd_in_transfer_ = false;  // a command byte was written in this transfer
    bool pending_send_ = false;     // a lone command byte: a send-byte once the transfer ends
    int pec_errors_ = 0;
};

}  // namespace tavik::sim
