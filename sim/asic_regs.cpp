/*
 * Simulates a switch ASIC's register files as six files sharing one set of handlers and one state.
 * A write to "cache" builds the pending request. The next read of a register that answers copies
 * that request, logs it, clears it and lays the simulated values over the copy. Setters change
 * what later reads show, while the logs let a caller check what was asked and written. The files
 * go either straight into the host under the client's directory or to the simulated kernel as
 * files of that client.
 */
#include "sim/asic_regs.h"

#include <cstdio>

#include "sim/sim_kernel.h"

namespace tavik::sim {

struct SimAsicRegs::State {
    std::array<uint16_t, 16> rpm = {};
    uint16_t temp_word = 0;
    uint8_t mgir_byte7 = 0;
    std::array<uint8_t, 16> cpld_versions = {};
    std::vector<uint8_t> request;
    std::map<std::string, int> errors;
    std::vector<Read> reads;
    std::vector<std::vector<uint8_t>> control;

    int error_of(const std::string& reg) const {
        auto e = errors.find(reg);
        return e == errors.end() ? 0 : e->second;
    }

    // An answer of `size` bytes to the pending request, which it uses up.
    std::string answer(const std::string& reg, size_t size) {
        std::vector<uint8_t> image = request;
        reads.push_back({reg, request});
        request.clear();
        // Pads a short or empty request with zeros and cuts a long one, so the fixed byte indexes
        // below stay in range; with no request, index 0 is selected.
        image.resize(size, 0);
        uint16_t result = 0;
        // The index is the high nibble, so it fits the 16 entries: byte 0 of 0x30 picks rpm[3],
        // and a speed of 8000 (0x1F40) is answered as 0x40 in byte 6 and 0x1F in byte 7.
        if (reg == "mfsm_reg")
            result = rpm[image[0] >> 4];
        else if (reg == "mtmp_reg")
            result = temp_word;
        if (reg == "mgir_reg") {
            image[7] = mgir_byte7;
        } else if (reg == "msci_reg") {
            image[4] = cpld_versions[image[3] >> 4];
        } else {
            image[6] = static_cast<uint8_t>(result & 0xFF);
            image[7] = static_cast<uint8_t>(result >> 8);
        }
        return std::string(image.begin(), image.end());
    }
};

namespace {

// The answer size of each register a read asks; the others take writes only.
size_t answer_size(const std::string& reg) {
    if (reg == "mfsm_reg" || reg == "msci_reg")
        return 8;
    if (reg == "mtmp_reg")
        return 20;
    if (reg == "mgir_reg")
        return 128;
    return 0;
}

std::string reg_of(const std::string& path) {
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so a bare file name comes back
    // whole.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// One handler behind the six files, by file name: a chassis has dozens of ASICs.
std::vector<SimDriverFile> SimAsicRegs::files() const {
    // The handlers hold the state weakly: once its last owner is gone, reads give empty text,
    // writes are dropped and no error is reported.
    std::weak_ptr<State> weak = state_;
    auto h = std::make_shared<FileHandler>();
    h->on_write = [weak](const std::string& path, off_t pos, const std::string& data) {
        auto s = weak.lock();
        if (!s)
            return;
        const std::string reg = reg_of(path);
        if (reg == "cache") {
            // A write at offset 0 starts a new request; one at a later offset extends or patches
            // the pending one, and a gap is filled with zeros.
            if (pos == 0)
                s->request.clear();
            if (s->request.size() < static_cast<size_t>(pos) + data.size())
                s->request.resize(static_cast<size_t>(pos) + data.size());
            std::copy(data.begin(), data.end(), s->request.begin() + pos);
        } else if (reg == "mfsc_reg") {
            s->control.emplace_back(data.begin(), data.end());
        }
    };
    // "cache" and "mfsc_reg" read as empty files.
    h->on_read = [weak](const std::string& path) {
        auto s = weak.lock();
        const std::string reg = reg_of(path);
        const size_t size = answer_size(reg);
        // A size of 0 skips answer(), so reading "cache" or "mfsc_reg" neither uses up the request
        // nor adds to the log.
        return s && size ? s->answer(reg, size) : std::string();
    };
    h->read_error = [weak](const std::string& path) {
        auto s = weak.lock();
        const std::string reg = reg_of(path);
        return s && answer_size(reg) ? s->error_of(reg) : 0;
    };
    h->write_error = [weak](const std::string& path, const std::string&) {
        auto s = weak.lock();
        return s && reg_of(path) == "mfsc_reg" ? s->error_of("mfsc_reg") : 0;
    };
    std::vector<SimDriverFile> out;
    for (const char* reg : {"cache", "mfsm_reg", "mtmp_reg", "mgir_reg", "msci_reg", "mfsc_reg"})
        out.push_back({reg, "", {}, h});
    return out;
}

SimAsicRegs::SimAsicRegs(SimHost& host, int bus, uint8_t addr)
    : state_(std::make_shared<State>()), bus_(bus), addr_(addr) {
    const std::string base = dir();
    host.add_dir(base);
    for (const SimDriverFile& f : files())
        host.add_handler(base + "/" + f.path, f.shared);
}

SimAsicRegs::SimAsicRegs(SimKernel& kernel, int bus, uint8_t addr)
    : state_(std::make_shared<State>()), bus_(bus), addr_(addr) {
    kernel.add_client_files(bus, addr, files());
}

std::string SimAsicRegs::dir() const {
    char path[64];
    // Bus 2 with address 0x48 gives "2-0048".
    snprintf(path, sizeof path, "/sys/bus/i2c/devices/%d-%04x", bus_, addr_);
    return path;
}

void SimAsicRegs::set_fan_rpm(int tach, uint16_t rpm) {
    // at() throws std::out_of_range outside 0..15; a negative index becomes a huge one and throws
    // too.
    state_->rpm.at(static_cast<size_t>(tach)) = rpm;
}

void SimAsicRegs::set_temp_word(uint16_t word) {
    state_->temp_word = word;
}

void SimAsicRegs::set_mgir_byte7(uint8_t value) {
    state_->mgir_byte7 = value;
}

void SimAsicRegs::set_cpld_version(int cpld_idx, uint8_t version) {
    state_->cpld_versions.at(static_cast<size_t>(cpld_idx)) = version;
}

void SimAsicRegs::fail(const std::string& reg, int err) {
    state_->errors[reg] = err;
}

const std::vector<SimAsicRegs::Read>& SimAsicRegs::reads() const {
    return state_->reads;
}

const std::vector<std::vector<uint8_t>>& SimAsicRegs::control_writes() const {
    return state_->control;
}

}  // namespace tavik::sim
