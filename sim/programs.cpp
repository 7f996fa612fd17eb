// Programs and shell texts with scripted answers, and the record of what ran.

#include <cerrno>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

void SimHost::set_program(const std::string& name, int exit_status, const std::string& output) {
    std::lock_guard lock(impl_->mu);
    impl_->programs[name] = Impl::Program{exit_status, output, nullptr};
}

void SimHost::set_program_fn(const std::string& name, ProgramFn fn) {
    std::lock_guard lock(impl_->mu);
    impl_->programs[name] = Impl::Program{0, "", std::move(fn)};
}

void SimHost::set_shell(const std::string& text, int exit_status, const std::string& output) {
    std::lock_guard lock(impl_->mu);
    impl_->shells[text] = Impl::Program{exit_status, output, nullptr};
}

size_t SimHost::run_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->runs_total;
}

int SimHost::run(const std::vector<std::string>& argv, std::string* output, int* exit_status) {
    ++impl_->n_programs;
    // The real host refuses a name without a slash before anything is spawned (PATH would be
    // searched): such a call counts as a host call, but no program ran, so it stays out of
    // the run log and the run count, as a refused shell text does.
    if (argv.empty() || argv[0].find('/') == std::string::npos)
        return fail(EINVAL);
    std::unique_lock lock(impl_->mu);
    ++impl_->runs_total;
    impl_->log(runs_, std::vector<std::string>(argv));
    auto it = impl_->programs.find(argv[0]);
    if (it == impl_->programs.end())
        it = impl_->programs.find(detail::base_of(argv[0]));
    if (it == impl_->programs.end())
        return fail(ENOENT);
    Impl::Program prog = it->second;
    std::string out = prog.output;
    int status = prog.status;
    if (prog.fn) {
        out.clear();
        status = prog.fn(argv, out);
    }
    if (output)
        *output = out;
    if (exit_status)
        *exit_status = status;
    return 0;
}

int SimHost::run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) {
    if (!argv.empty() && argv[0].find('/') != std::string::npos) {
        std::lock_guard lock(impl_->mu);
        impl_->log(shielded_runs_, std::vector<std::string>(argv));
    }
    return run(argv, output, exit_status);
}

int SimHost::run_shell(const char* text, std::string* output, int* exit_status) {
    ++impl_->n_programs;
    std::lock_guard lock(impl_->mu);
    if (!text)
        return fail(EFAULT);
    ++impl_->runs_total;
    impl_->log(shell_runs_, std::string(text));
    auto it = impl_->shells.find(text);
    // An unknown command is what a shell answers for a missing program.
    int status = it == impl_->shells.end() ? 127 : it->second.status;
    if (output)
        *output = it == impl_->shells.end() ? "" : it->second.output;
    if (exit_status)
        *exit_status = status;
    return 0;
}

}  // namespace tavik::sim
