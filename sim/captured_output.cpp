// Captures what the code under test writes to standard output and standard error.

#include <unistd.h>

#include <cstdio>

#include "sim/sim_host.h"

namespace tavik::sim {

namespace {

// Whatever sits in the stdio buffer belongs to the time before (or during) the capture,
// so the stream is flushed on both edges.
void redirect(std::FILE* stream, int fd, int& saved, std::FILE*& sink) {
    std::fflush(stream);
    sink = std::tmpfile();
    if (!sink)
        return;
    saved = ::dup(fd);
    if (saved < 0 || ::dup2(::fileno(sink), fd) < 0) {
        if (saved >= 0)
            ::close(saved);
        std::fclose(sink);
        sink = nullptr;
        saved = -1;
    }
}

std::string restore(std::FILE* stream, int fd, int& saved, std::FILE*& sink) {
    std::fflush(stream);
    std::string text;
    if (!sink)
        return text;
    ::dup2(saved, fd);
    ::close(saved);
    saved = -1;
    std::rewind(sink);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, sink)) > 0)
        text.append(buf, n);
    std::fclose(sink);
    sink = nullptr;
    return text;
}

}  // namespace

CapturedOutput::CapturedOutput() {
    redirect(stdout, STDOUT_FILENO, saved_out_, sink_out_);
    redirect(stderr, STDERR_FILENO, saved_err_, sink_err_);
}

CapturedOutput::~CapturedOutput() {
    stop();
}

void CapturedOutput::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    err_ = restore(stderr, STDERR_FILENO, saved_err_, sink_err_);
    out_ = restore(stdout, STDOUT_FILENO, saved_out_, sink_out_);
}

std::string CapturedOutput::out() {
    stop();
    return out_;
}

std::string CapturedOutput::err() {
    stop();
    return err_;
}

}  // namespace tavik::sim
