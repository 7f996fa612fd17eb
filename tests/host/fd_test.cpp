// The host descriptor wrapper: one close per descriptor however it is moved, and the read and write loops'
// rule.

#include "host/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::HostFd;

// One answer of a scripted read or write: move up to `n` bytes, or fail with `err`.
struct Step {
    size_t n;
    int err = 0;
};

// Reads hand out "abcdefghijklmnop" in order and writes collect what they take, one step of
// the script per call; without a script left a read is at the end of the file and a write
// takes nothing. Closes are recorded, and the one of `bad_close` fails.
class ScriptedIo : public tavik::sim::SimHost {
public:
    std::deque<Step> steps;
    std::string taken;
    std::vector<int> closed;
    int bad_close = -1;
    int calls = 0;

    ssize_t read(int, void* buf, size_t len) override {
        Step s = next();
        if (s.err) {
            errno = s.err;
            return -1;
        }
        size_t n = std::min({s.n, len, source_.size() - pos_});
        std::memcpy(buf, source_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(int, const void* buf, size_t len) override {
        Step s = next();
        if (s.err) {
            errno = s.err;
            return -1;
        }
        size_t n = std::min(s.n, len);
        taken.append(static_cast<const char*>(buf), n);
        return static_cast<ssize_t>(n);
    }
    int close(int fd) override {
        closed.push_back(fd);
        errno = EBADF;
        return fd == bad_close ? -1 : 0;
    }

private:
    Step next() {
        ++calls;
        if (steps.empty())
            return {0};
        Step s = steps.front();
        steps.pop_front();
        return s;
    }
    const std::string source_ = "abcdefghijklmnop";
    size_t pos_ = 0;
};

TEST(HostFd, EachDescriptorIsClosedOnceByWhoeverHoldsItLast) {
    ScriptedIo io;
    tavik::ScopedHost guard(io);
    {
        HostFd a(7);
        HostFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), 7);
        HostFd c(9);
        c = std::move(b);  // gives 9 up, takes 7
        EXPECT_EQ(io.closed, std::vector<int>{9});

        HostFd d(11);
        EXPECT_EQ(d.release(), 11);
        EXPECT_FALSE(d);

        // A failure met before the close can still be reported after it.
        HostFd e(12);
        errno = ENOENT;
        e.reset();
        EXPECT_EQ(errno, ENOENT);

        // An explicit close answers the close's own result, and only once.
        HostFd f(13);
        io.bad_close = 13;
        EXPECT_EQ(f.close(), -1);
        EXPECT_FALSE(f.valid());
        EXPECT_EQ(f.close(), 0);
        EXPECT_EQ(io.closed, (std::vector<int>{9, 12, 13}));
    }
    EXPECT_EQ(io.closed, (std::vector<int>{9, 12, 13, 7}));

    errno = 0;
    HostFd missing = HostFd::open("/sys/bus/i2c/devices/3-0058/in1_input", O_RDONLY);
    EXPECT_FALSE(missing);
    EXPECT_EQ(errno, ENOENT);
}

// What a loop answers for a script of host answers, and how many calls it made.
struct LoopCase {
    const char* what;
    size_t len;
    std::vector<Step> steps;
    ssize_t result;
    size_t done;
    int calls;
    int err;  // errno after a failure
};

const LoopCase kLoopCases[] = {
    {"short transfers gathered", 10, {{3}, {4}, {3}}, 10, 10, 3, 0},
    {"interrupted calls repeated", 4, {{0, EINTR}, {2}, {0, EINTR}, {2}}, 4, 4, 4, 0},
    {"end of the file, or a write that takes nothing", 10, {{6}, {0}}, 6, 6, 2, 0},
    {"error after some bytes", 10, {{3}, {0, EIO}}, -1, 3, 2, EIO},
    {"error first", 4, {{0, ENXIO}}, -1, 0, 1, ENXIO},
    {"nothing asked", 0, {}, 0, 0, 0, 0},
};

TEST(HostFd, ReadAllAndWriteAllRepeatUntilDoneEndOrError) {
    for (bool reading : {true, false}) {
        for (const LoopCase& c : kLoopCases) {
            SCOPED_TRACE(std::string(reading ? "read: " : "write: ") + c.what);
            ScriptedIo io;
            tavik::ScopedHost guard(io);
            io.steps.assign(c.steps.begin(), c.steps.end());
            HostFd fd(5);
            char buf[16] = {};
            size_t done = 99;
            errno = 0;
            ssize_t n = reading ? fd.read_all(buf, c.len, &done) : fd.write_all("ABCDEFGHIJ", c.len, &done);
            EXPECT_EQ(n, c.result);
            EXPECT_EQ(done, c.done);
            EXPECT_EQ(io.calls, c.calls);
            if (c.err) {
                EXPECT_EQ(errno, c.err);
            }
            if (reading) {
                EXPECT_EQ(std::string(buf), std::string("abcdefghij").substr(0, c.done));
            } else {
                EXPECT_EQ(io.taken, std::string("ABCDEFGHIJ").substr(0, c.done));
            }
        }
    }
}

TEST(HostFd, SingleCallsRepeatOnlyWhenInterrupted) {
    ScriptedIo io;
    tavik::ScopedHost guard(io);
    HostFd fd(5);
    char buf[8] = {};
    io.steps = {{0, EINTR}, {0, EINTR}, {3}, {2}};
    EXPECT_EQ(fd.read(buf, sizeof(buf)), 3);
    EXPECT_EQ(io.calls, 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(fd.write("xy", 2), 2);
    EXPECT_EQ(io.calls, 4);

    io.steps = {{0, EAGAIN}};
    errno = 0;
    EXPECT_EQ(fd.read(buf, sizeof(buf)), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(io.calls, 5);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
