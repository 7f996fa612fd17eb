/*
 * Stands in for a kernel module on a simulated host: running mknod installs an ioctl handler for
 * the node, and running insmod adds the platform directory. Each ioctl is either refused with the
 * set errno or recorded. Handlers, programs and the module object share one state, so a node made
 * later still feeds the same request list.
 */
#include "sim/hwtest_module.h"

#include <linux/ioctl.h>

#include <cerrno>

namespace tavik::sim {

void HwtestModule::install_node(SimHost& host, const std::shared_ptr<State>& state) {
    FileHandler node;
    node.on_ioctl = [state](const std::string&, unsigned long request, void* arg) {
        if (state->fail_err != 0) {
            errno = state->fail_err;
            return -1;
        }
        const auto* bytes = static_cast<const uint8_t*>(arg);
        // The byte count comes from the request number itself, so `arg` must point to at least
        // that many readable bytes.
        state->requests.push_back({request, std::vector<uint8_t>(bytes, bytes + _IOC_SIZE(request))});
        return 0;
    };
    host.add_handler(kNode, node);
}

HwtestModule::HwtestModule(SimHost& host, bool loaded) : host_(host) {
    // The programs keep what they need themselves: the host may run them after this is gone.
    std::shared_ptr<State> state = state_;
    SimHost* sim = &host_;
    host_.set_program_fn("/bin/mknod", [sim, state](const std::vector<std::string>& argv, std::string&) {
        if (argv.size() != 5 || argv[1] != kNode)
            return 1;
        install_node(*sim, state);
        return 0;
    });
    host_.set_program_fn("/sbin/insmod", [sim](const std::vector<std::string>&, std::string&) {
        sim->add_dir(kPlatformDir);
        return 0;
    });
    if (loaded) {
        make_node();
        load();
    }
}

void HwtestModule::make_node() {
    install_node(host_, state_);
}

void HwtestModule::load() {
    host_.add_dir(kPlatformDir);
}

void HwtestModule::fail_requests(int err) {
    state_->fail_err = err;
}

}  // namespace tavik::sim
