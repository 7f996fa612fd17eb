#pragma once

// The hardware-test kernel module as a simulated host shows it: "/bin/mknod" makes its
// device node, "/sbin/insmod" its platform device, and the node keeps every request it is
// given with the bytes of the request's record.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class HwtestModule {
public:
    struct Request {
        unsigned long number;
        std::vector<uint8_t> record;  // as many bytes as the request number says
    };

    // Installs the two programs on `host`; with `loaded` the node and the platform device are
    // there already, as after an earlier run.
    explicit HwtestModule(SimHost& host, bool loaded = false);

    void make_node();
    void load();
    // Requests fail with `err` from now on (0: they succeed again).
    void fail_requests(int err);
    const std::vector<Request>& requests() const { return state_->requests; }

    static constexpr const char* kNode = "/dev/hwtest";
    static constexpr const char* kPlatformDir = "/sys/devices/platform/hwtest";

private:
    struct State {
        std::vector<Request> requests;
        int fail_err = 0;
    };
    static void install_node(SimHost& host, const std::shared_ptr<State>& state);

    SimHost& host_;
    // Shared with the node's handler, which the host may keep after this object is gone.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tavik::sim
