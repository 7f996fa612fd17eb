/*
 * Runs external programs and moves file contents through tavik::host() and tavik::HostFd. The
 * program functions check their arguments, let the host run the command, then turn its exit status
 * or captured output into a return code through judge_exit or fill_lines. The helper-group file
 * functions open a descriptor and hand it to io_on for the optional seek and the one transfer.
 * replace_file and read_file_to_buf do their own length accounting, because a partial result there
 * must not pass for a whole one. No state is kept between calls.
 */
#include "access/helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/log.h"
#include "common/status.h"
#include "host/fd.h"
#include "host/host.h"

namespace {

// alloc_file_buf uses this without a stat when size_from_file is 0, so even a missing file gets a
// buffer.
constexpr int DEFAULT_FILE_BUF_SIZE = 8192;

// The helpers' system-log reports name their source "helper".
#define report(severity, func, line, ...) tavik_syslog_report(severity, func, "helper", line, __VA_ARGS__)

// Takes the name of the function it is expanded in. The shared functions below call report with
// the func handed to them instead, so that the log names the entry point.
#define HELPER_ERR(...) report(LOG_ERR, __func__, __LINE__, __VA_ARGS__)
// Leaves the enclosing function with rc, so it must stand before anything that needs releasing by
// hand. The do-while makes it one statement that fits an unbraced if.
#define HELPER_CHECK_PARAM(cond, rc)                                                            \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            report(LOG_DEBUG, __func__, __LINE__, "CHECK_PARAM: %s(%d)\n", __func__, __LINE__); \
            return (rc);                                                                        \
        }                                                                                       \
    } while (0)

// The program must be named by its path: a bare name would be searched in PATH, where a
// planted program would run with our privileges.
bool names_a_path(const std::vector<std::string>& argv) {
    // "./tool" and "/usr/bin/tool" pass, "tool" does not. The empty test must come first, since
    // argv[0] does not exist in an empty vector.
    return !argv.empty() && argv[0].find('/') != std::string::npos;
}

// For messages only: arguments are joined by single spaces without quoting, so "a b" as one
// argument looks the same as "a" and "b".
std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty())
            text += ' ';
        text += arg;
    }
    return text;
}

// Deals the output into the slots as consecutive fgets calls on a pipe would: each slot
// takes up to the next newline (kept) or line_size - 1 characters. Returns 0 when every
// slot got a line; a slot without one is left alone and reported.
int fill_lines(const std::string& output, char* buf, int line_count, int line_size, const char* func,
               const char* cmd) {
    int result = 0;
    size_t pos = 0;
    for (int i = 0; i < line_count; ++i) {
        // pos does not move back, so once the output is used up each remaining slot adds its own
        // report and the result stays 1.
        if (pos >= output.size()) {
            report(LOG_ERR, func, __LINE__, "Failed to get info in command: %s\n", cmd);
            result = 1;
            continue;
        }
        // Both factors are widened before multiplying, so a large buffer does not overflow int.
        char* slot = buf + static_cast<size_t>(i) * static_cast<size_t>(line_size);
        // The callers guarantee line_size > 0; with 0 this would wrap. With 1 the room is 0: each
        // slot becomes an empty string and no output is consumed.
        size_t room = static_cast<size_t>(line_size) - 1;
        size_t n = 0;
        // With line_size 4 the output "abcde\nf" fills three slots as "abc", "de\n" and "f": a
        // long line goes on in the next slot.
        while (n < room && pos < output.size()) {
            char c = output[pos++];
            slot[n++] = c;
            if (c == '\n')
                break;
        }
        slot[n] = '\0';
    }
    return result;
}

// The exit status of a finished program, reported unless quiet: 0 or 1.
int judge_exit(int status, int quiet, const char* func, const char* cmd) {
    if (status == 0)
        return 0;
    // quiet covers only a bad exit; the callers report a program that could not run regardless of
    // it.
    if (!quiet)
        report(LOG_ERR, func, __LINE__, "Fail to make %s, Error %s\n", cmd, strerror(status));
    return 1;
}

// The rest of a helper-group file access on an open descriptor: a seek to `offset` (when
// `seek`; a negative offset fails there like any offset the file refuses), one read into
// `rbuf` or one write from `wbuf`. 0 or -1, failures reported in the name of `func`.
int io_on(const char* func, const char* path, tavik::HostFd fd, bool seek, int offset, void* rbuf,
          const void* wbuf, int length) {
    // Without seek the offset is ignored and the transfer starts where the open left the position,
    // at the start of the file.
    if (seek && fd.seek(offset, SEEK_SET) < 0) {
        report(LOG_ERR, func, __LINE__, "Failed lseek file %s, %s\n", path, strerror(errno));
        return -1;
    }
    // A non-null rbuf selects reading, a null one writing from wbuf. Only a negative result fails:
    // a short read still ends in 0, and the caller is not told the count.
    if (rbuf && fd.read(rbuf, static_cast<size_t>(length)) < 0) {
        report(LOG_ERR, func, __LINE__, "Failed to read file %s, %s\n", path, strerror(errno));
        return -1;
    }
    if (!rbuf && fd.write(wbuf, static_cast<size_t>(length)) < 0) {
        report(LOG_ERR, func, __LINE__, "Failed to write file %s, %s\n", path, strerror(errno));
        return -1;
    }
    return 0;
}

}  // namespace

// ---- Programs ----

int helper_get_shell_str(const char* cmd, char* buf, int line_count, int line_size) {
    HELPER_CHECK_PARAM(cmd, TAVIK_BAD_PARAMS);
    HELPER_CHECK_PARAM(buf, TAVIK_BAD_PARAMS);
    // A line_count of 0 is allowed: the command still runs and buf stays untouched.
    HELPER_CHECK_PARAM(line_count >= 0 && line_size > 0, TAVIK_BAD_PARAMS);
    std::string output;
    int status = 0;
    if (tavik::host().run_shell(cmd, &output, &status) != 0) {
        HELPER_ERR("Failed to run command: %s\n", cmd);
        return 1;
    }
    // status is not looked at: a command that printed enough lines gives 0 whatever its exit
    // status.
    return fill_lines(output, buf, line_count, line_size, __func__, cmd);
}

int helper_execute_shell_cmd(const char* cmd, int quiet) {
    HELPER_CHECK_PARAM(cmd, TAVIK_BAD_PARAMS);
    int status = 0;
    if (tavik::host().run_shell(cmd, nullptr, &status) != 0) {
        HELPER_ERR("Fail to call system command %s\n", cmd);
        return 1;
    }
    return judge_exit(status, quiet, __func__, cmd);
}

int helper_spawn_argv(const std::vector<std::string>& argv, int quiet, int* exit_status) {
    HELPER_CHECK_PARAM(names_a_path(argv), TAVIK_BAD_PARAMS);
    const std::string cmd = command_text(argv);
    int status = 0;
    if (tavik::host().run_shielded(argv, nullptr, &status) != 0) {
        HELPER_ERR("Fail to call system command %s\n", cmd.c_str());
        return 1;
    }
    // Written only after the program has run; when it could not run, the caller's variable keeps
    // its old value.
    if (exit_status)
        *exit_status = status;
    return judge_exit(status, quiet, __func__, cmd.c_str());
}

int helper_spawn_argv_lines(const std::vector<std::string>& argv, char* buf, int line_count, int line_size,
                            int* exit_status) {
    HELPER_CHECK_PARAM(names_a_path(argv), TAVIK_BAD_PARAMS);
    HELPER_CHECK_PARAM(buf, TAVIK_BAD_PARAMS);
    HELPER_CHECK_PARAM(line_count >= 0 && line_size > 0, TAVIK_BAD_PARAMS);
    const std::string cmd = command_text(argv);
    std::string output;
    int status = 0;
    if (tavik::host().run(argv, &output, &status) != 0) {
        HELPER_ERR("Failed to run command: %s\n", cmd.c_str());
        return 1;
    }
    // The exit status does not influence the return value here, so a caller that cares about it
    // must pass exit_status.
    if (exit_status)
        *exit_status = status;
    return fill_lines(output, buf, line_count, line_size, __func__, cmd.c_str());
}

// ---- Files of the helper group ----

int helper_read_file(const char* path, void* buf, int length) {
    // These file functions answer a bad argument with -1, not TAVIK_BAD_PARAMS, to keep to their 0
    // or -1 result.
    HELPER_CHECK_PARAM(path && buf && length >= 0, -1);
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDONLY);
    if (!fd) {
        HELPER_ERR("Failed to open file %s, %s\n", path, strerror(errno));
        return -1;
    }
    return io_on(__func__, path, std::move(fd), false, 0, buf, nullptr, length);
}

int helper_read_offs_file(const char* path, void* buf, int length, int offset) {
    HELPER_CHECK_PARAM(path && buf && length >= 0, -1);
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDONLY);
    if (!fd) {
        HELPER_ERR("Failed to open file %s, %s\n", path, strerror(errno));
        return -1;
    }
    return io_on(__func__, path, std::move(fd), true, offset, buf, nullptr, length);
}

int helper_write_offs_file(const char* path, const void* buf, int length, int offset) {
    HELPER_CHECK_PARAM(path && buf && length >= 0, -1);
    // Without O_CREAT a missing file is an error, and without O_TRUNC the bytes outside the
    // written range stay.
    tavik::HostFd fd = tavik::HostFd::open(path, O_WRONLY | O_SYNC);
    if (!fd) {
        HELPER_ERR("Failed to open file %s, %s\n", path, strerror(errno));
        return -1;
    }
    return io_on(__func__, path, std::move(fd), true, offset, nullptr, buf, length);
}

int _write_file_fs(const char* path, const void* buf, int length) {
    HELPER_CHECK_PARAM(path && buf && length >= 0, -1);
    // There is no O_TRUNC: writing 10 bytes over a 100-byte file leaves bytes 10 to 99 in place.
    // The mode counts only when the file is created.
    tavik::HostFd fd = tavik::HostFd::open(path, O_WRONLY | O_CREAT | O_SYNC, 0644);
    if (!fd) {
        HELPER_ERR("Failed to open file %s\n", path);
        return -1;
    }
    return io_on(__func__, path, std::move(fd), false, 0, nullptr, buf, length);
}

bool replace_file(const char* path, const std::string& content, mode_t mode) {
    if (!path) {
        // Callers learn the reason from errno alone, so it is set here, where no system call has
        // done so.
        errno = EINVAL;
        return false;
    }
    tavik::Host& h = tavik::host();
    std::string tmp;
    int fd = -1;
    const uint64_t salt = h.monotonic_ns();
    // Only a name already taken leads to another try, with the next attempt number; any other open
    // error ends the function at once. After 100 taken names errno is still EEXIST.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof(suffix), ".%d.%" PRIx64 ".%d", static_cast<int>(h.getpid()), salt, attempt);
        // For path "/etc/x", process 42, salt 0x1f and attempt 0 this is "/etc/x.42.1f.0". Staying
        // in the same directory keeps the later rename within one file system.
        tmp = std::string(path) + suffix;
        // O_EXCL makes the open fail on any existing name, links included, so the file written
        // below is a new one.
        fd = h.open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    size_t written = 0;
    bool ok = true;
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty
    // content skips it and yields an empty file.
    while (written < content.size()) {
        ssize_t n = h.write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied.
            if (n == 0)
                errno = EIO;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Closed after a failed write too. A close error counts as failure because it can be the first
    // sign of lost data.
    if (h.close(fd) != 0)
        ok = false;
    if (ok && h.rename(tmp.c_str(), path) != 0)
        ok = false;
    if (!ok) {
        // unlink may overwrite errno, so the cause of the failure is saved around it.
        const int err = errno;
        h.unlink(tmp.c_str());
        errno = err;
    }
    return ok;
}

int helper_check_image_path(const char* path) {
    constexpr size_t kMaxImagePath = 254;
    HELPER_CHECK_PARAM(path, TAVIK_BAD_PARAMS);
    struct stat st = {};
    // Looking at 255 characters at most is enough to tell 254, which passes, from anything longer.
    const size_t len = strnlen(path, kMaxImagePath + 1);
    // The order matters: the text tests spare the host calls, and st is valid only after stat has
    // succeeded.
    if (len == 0 || len > kMaxImagePath || path[0] == '-' || tavik::host().stat(path, &st) != 0 ||
        !S_ISREG(st.st_mode) || tavik::host().access(path, R_OK) != 0) {
        TAVIK_LOG_D("%s: image file refused: %.*s\n", __func__, static_cast<int>(kMaxImagePath), path);
        return TAVIK_BAD_PARAMS;
    }
    return TAVIK_OK;
}

// ---- Whole files for the firmware burner ----

int alloc_file_buf(const char* path, std::unique_ptr<uint8_t[]>* buf, uint8_t size_from_file) {
    if (!buf)
        return -1;
    // Emptied before any other step, so that each later failure leaves *buf empty; a buffer it
    // held before is freed.
    buf->reset();
    if (!path) {
        TAVIK_LOG_E("filename isn't provided");
        return -1;
    }
    int size = DEFAULT_FILE_BUF_SIZE;
    if (size_from_file) {
        struct stat st = {};
        if (tavik::host().stat(path, &st) != 0) {
            TAVIK_LOG_E("stat of file %s error: %s\n", path, strerror(errno));
            return -1;
        }
        if (st.st_size <= 0) {
            TAVIK_LOG_E("no data in file %s\n", path);
            return -1;
        }
        // The size is returned as an int: 2147483647 bytes still fit, one more is refused.
        if (st.st_size > INT32_MAX) {
            TAVIK_LOG_E("Failed to allocate buffer: %s(%d)\n", strerror(EFBIG), EFBIG);
            return -1;
        }
        size = static_cast<int>(st.st_size);
    }
    // Zero-filled, so that no byte of the buffer is ever undefined, whatever a later read
    // leaves in it.
    uint8_t* mem = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
    if (!mem) {
        TAVIK_LOG_E("Failed to allocate buffer: %s(%d)\n", strerror(ENOMEM), ENOMEM);
        return -1;
    }
    buf->reset(mem);
    return size;
}

int read_file_to_buf(const char* path, void* buf, int length) {
    if (!path || !buf || length < 0)
        return -1;
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDONLY);
    if (!fd) {
        TAVIK_LOG_E("Failed to open file %s, %s\n", path, strerror(errno));
        return -1;
    }
    // The whole file or nothing: an image read short (or one that grew since its size was
    // taken) must never reach a device, and the caller's buffer stays as it was on failure.
    std::vector<uint8_t> data(static_cast<size_t>(length));
    const char* failure = nullptr;
    ssize_t n = fd.read_all(data.data(), data.size());
    if (n >= 0 && static_cast<size_t>(n) < data.size()) {
        failure = "file shorter than expected";
    } else if (n >= 0) {
        // One further read tells an exact fit from a longer file: with length 100, a file of 100
        // bytes gives 0 here and one of 101 gives 1.
        uint8_t extra = 0;
        n = fd.read(&extra, 1);
        if (n > 0)
            failure = "file longer than expected";
    }
    // Covers both the main read and the extra one.
    if (n < 0)
        failure = strerror(errno);
    if (failure) {
        TAVIK_LOG_E("Failed to read file %s, %s\n", path, failure);
        return -1;
    }
    // With length 0 the vector may hold a null pointer, which memcpy must not be given even for no
    // bytes.
    if (!data.empty())
        memcpy(buf, data.data(), data.size());
    return 0;
}

int write_buf_to_file(const char* path, const void* buf, int length) {
    if (!path || !buf || length < 0)
        return -1;
    tavik::HostFd fd = tavik::HostFd::open(path, O_WRONLY | O_CREAT | O_SYNC, 0644);
    if (!fd) {
        TAVIK_LOG_E("Failed to open file %s\n", path);
        return -1;
    }
    if (fd.write(buf, static_cast<size_t>(length)) < 0) {
        TAVIK_LOG_E("Failed to write file %s, %s\n", path, strerror(errno));
        return -1;
    }
    return 0;
}
