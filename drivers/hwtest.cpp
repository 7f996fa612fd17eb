/*
 * Prepares the hardware-test character device and hands pin descriptions to its kernel module.
 * Opening creates the node if it is missing, loads the module if its platform directory is
 * missing, and then opens the node; the resulting descriptor is what the add and remove requests
 * take. Each request is checked, built in a zeroed fixed-size record and sent with one ioctl.
 * Programs and device access go through tavik::host(), and the dry run shares its argument
 * builders with the real run, so both name the same commands.
 */
#include "drivers/hwtest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

// For messages only: words are joined by single spaces without quoting, so the text does not show
// where a word containing a space begins or ends.
std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& word : argv)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The programs are run from an argument vector, never through a shell, so no parameter text
// can become a command.
int run_program(const std::vector<std::string>& argv) {
    const std::string text = command_text(argv);
    int exit_status = 0;
    // Two separate failures: the run call itself failing, and below it a program that ran but
    // ended with a nonzero status. Both become -1.
    if (tavik::host().run(argv, nullptr, &exit_status) != 0) {
        fprintf(stderr, "Fail to call system command %s\n", text.c_str());
        return -1;
    }
    if (exit_status != 0) {
        fprintf(stderr, "Fail to make %s, Error %s\n", text.c_str(), strerror(exit_status));
        return -1;
    }
    return 0;
}

bool exists(const char* path) {
    return tavik::host().access(path, F_OK) == 0;
}

// Copies at most 7 characters and writes no terminator, so the record must be zeroed beforehand.
// "module12" is sent as "module1".
void copy_name(char (&out)[HWTEST_NAME_SIZE], const char* name) {
    const size_t n = strnlen(name, HWTEST_NAME_SIZE - 1);
    memcpy(out, name, n);
}

// Must pass before any memcpy of entries: room is the size of the destination array, and this is
// what keeps count within it.
bool bad_entries(uint32_t count, const hwtest_pin_entry* entries, uint32_t room) {
    return count == 0 || count > room || entries == nullptr;
}

// Gives "/bin/mknod /dev/hwtest c 241 0": a character device with major 241 and minor 0.
std::vector<std::string> mknod_argv() {
    return {"/bin/mknod", HWTEST_DEV_PATH, "c", std::to_string(HWTEST_DEV_MAJOR), "0"};
}

std::vector<std::string> insmod_argv(const char* params) {
    std::vector<std::string> argv = {"/sbin/insmod", std::string(HWTEST_MODULE_DIR) + HWTEST_MODULE_FILE};
    if (params) {
        // Splits at any whitespace so each parameter becomes its own argument: "a=1 b=2" adds two
        // words, and a blank string adds none.
        std::istringstream words(params);
        for (std::string word; words >> word;)
            argv.push_back(word);
    }
    return argv;
}

}  // namespace

int hwtest_ifc_create_dev() {
    if (exists(HWTEST_DEV_PATH))
        return 0;
    return run_program(mknod_argv());
}

// The platform directory is taken as the sign that the module is loaded. In that case params are
// ignored, so new parameters have no effect until the module is unloaded.
int hwtest_ifc_load_module(const char* params) {
    if (exists(HWTEST_PLATFORM_DIR))
        return 0;
    return run_program(insmod_argv(params));
}

void hwtest_ifc_dry_run(const char* params) {
    if (!exists(HWTEST_DEV_PATH))
        printf("-I- dry run: would run %s\n", command_text(mknod_argv()).c_str());
    if (!exists(HWTEST_PLATFORM_DIR))
        printf("-I- dry run: would run %s\n", command_text(insmod_argv(params)).c_str());
}

// The node and the module must both be in place before the open. A failure in a later step leaves
// the results of the earlier ones, which the next call then finds and skips.
int hwtest_ifc_open(const char* params) {
    if (hwtest_ifc_create_dev() != 0) {
        fprintf(stderr, "Failed to create %s character device\n", HWTEST_DEV_PATH);
        return -1;
    }
    if (hwtest_ifc_load_module(params) != 0) {
        fprintf(stderr, "Failed to load %s module\n", HWTEST_MODULE_FILE);
        return -1;
    }
    // O_CLOEXEC keeps programs started later from inheriting the descriptor.
    const int fd = tavik::host().open(HWTEST_DEV_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "Failed to open %s: %s\n", HWTEST_DEV_PATH, strerror(errno));
        return -1;
    }
    return fd;
}

void hwtest_ifc_close(int fd) {
    tavik::host().close(fd);
}

int hwtest_ifc_add_module(int fd, const char* name, uint32_t count, const hwtest_pin_entry* entries) {
    if (name == nullptr || bad_entries(count, entries, HWTEST_MAX_MODULE_ENTRIES)) {
        fprintf(stderr, "Incorrect paramters in calling %s\n", __func__);
        return -1;
    }
    // Zeroing supplies the name's terminator and clears the entries beyond count, since the record
    // has a fixed size. With count 2, 32 of the 64 entry bytes are filled.
    hwtest_module_req req{};
    copy_name(req.name, name);
    req.count = count;
    memcpy(req.entries, entries, count * sizeof(hwtest_pin_entry));
    if (tavik::host().ioctl(fd, HWTEST_IOC_ADD_MODULE, &req) < 0) {
        fprintf(stderr, "Failed add_module ioctl, err: %s\n", strerror(errno));
        return -1;
    }
    return 0;
}

int hwtest_ifc_rem_module(int fd, const char* name) {
    if (name == nullptr) {
        fprintf(stderr, "Incorrect paramter in calling %s\n", __func__);
        return -1;
    }
    // Cut to 7 characters just as when adding, so the same long name yields the same text in both
    // requests.
    hwtest_rem_req req{};
    copy_name(req.name, name);
    if (tavik::host().ioctl(fd, HWTEST_IOC_REM_MODULE, &req) < 0) {
        fprintf(stderr, "Failed rem_module ioctl, err: %s\n", strerror(errno));
        return -1;
    }
    return 0;
}

int hwtest_ifc_add_ha_func(int fd, uint32_t count, const hwtest_pin_entry* entries, uint32_t slot) {
    if (bad_entries(count, entries, HWTEST_MAX_HA_ENTRIES)) {
        fprintf(stderr, "Incorrect paramters in calling %s\n", __func__);
        return -1;
    }
    // Checked apart from the entries so that a wrong slot gets its own message; nothing has been
    // sent at this point.
    if (slot != 1 && slot != 2) {
        fprintf(stderr, "%s Incorrect slot num %d\n", __func__, int(slot));
        return -1;
    }
    hwtest_ha_req req{};
    req.slot = slot;
    req.count = count;
    // Three entries copy 48 bytes of the 176 available; the rest stays zero.
    memcpy(req.entries, entries, count * sizeof(hwtest_pin_entry));
    if (tavik::host().ioctl(fd, HWTEST_IOC_ADD_HA_FUNC, &req) < 0) {
        fprintf(stderr, "Failed add_ha_func ioctl, err: %s\n", strerror(errno));
        return -1;
    }
    return 0;
}
