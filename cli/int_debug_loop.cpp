// The interrupt debug loop of `--debug-int` and the merge of its interrupt lists.

#include "cli/int_debug_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "api/mi_handle.h"
#include "api/mi_interrupts.h"
#include "api/mi_inventory.h"
#include "common/log.h"
#include "common/names.h"
#include "host/host.h"
#include "tree/st_interrupts.h"

namespace {

constexpr uint32_t k_merge_max = 100;
constexpr int k_more_polls = 30;
// Interrupt-read modes of the tree: a cycle's first poll, the polls while more are pending,
// the last poll.
constexpr uint32_t k_poll_first = 0;
constexpr uint32_t k_poll_more = 1;
constexpr uint32_t k_poll_final = 2;
// A module's presence changed (the module itself, or a device on it).
constexpr uint32_t k_presence_masks = 0x1 | 0x40;
constexpr int k_end_of_input = -1;

// The byte goes through unsigned char so that 0xFF comes back as 255 and cannot be taken for
// k_end_of_input, which is -1. A read error answers -1 just as the end of the input does.
int read_stdin_key() {
    char key = 0;
    return tavik::host().read(STDIN_FILENO, &key, 1) == 1 ? static_cast<unsigned char>(key) : k_end_of_input;
}

// Never null: int_debug_set_key_reader puts read_stdin_key back when it is given nullptr, so
// wait_key calls it unchecked.
int_debug_key_fn g_key_reader = read_stdin_key;

// Output to a pipe or a file is buffered and the reader may block: without the flush the prompt
// could stay unseen while the loop waits for its key.
int wait_key() {
    fflush(stdout);
    return g_key_reader();
}

// TAVIK_MORE_INTS is a good answer here and prints no error. The count is held to 0..150 whatever
// was reported: -1 gives 0 and 200 gives 150, so it can be used to index the list.
tavik_status poll_interrupts(mi_handle* handle, st_int_info* list, uint32_t* count, uint32_t mode) {
    int32_t found = 0;
    const tavik_status rc = mi_get_interrupts(handle, list, INT_DEBUG_LIST_LEN, &found, mode);
    *count = found > 0 ? std::min(uint32_t(found), INT_DEBUG_LIST_LEN) : 0;
    if (rc != TAVIK_OK && rc != TAVIK_MORE_INTS) {
        printf("-E- tavik: ");
        printf("mi_get_interrupts failed, status: %s\n", status_name(rc));
    }
    return rc;
}

bool poll_failed(tavik_status rc) {
    return rc != TAVIK_OK && rc != TAVIK_MORE_INTS;
}

// The first failed name lookup ends the listing with its status; a lookup that succeeds without a
// name prints an empty one.
tavik_status list_entries(mi_handle* handle, const st_int_info* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const tavik_status rc = mi_get_subsystem_hier_name(handle, list[i].shndl, &name);
        if (rc != TAVIK_OK)
            return rc;
        printf("-I- Module: \"%s\" .. Int mask: %#x.\n", name ? name : "", list[i].mask);
    }
    return TAVIK_OK;
}

// Work space of the cycles: `a` collects the merged interrupts, `b` holds one further poll until
// it is merged into `a`, and the other three take the answer of the refresh.
struct int_lists {
    st_int_info a[INT_DEBUG_LIST_LEN];
    st_int_info b[INT_DEBUG_LIST_LEN];
    uint32_t changed[INT_DEBUG_LIST_LEN];
    uint32_t second[INT_DEBUG_LIST_LEN];
    uint32_t third[INT_DEBUG_LIST_LEN];
};

// One cycle: answers 0 to go on, 1 to leave for the command, or a failure.
tavik_status cycle(mi_handle* handle, int_lists* l, int pass, bool* leave) {
    printf("Press any key to Get the interrupt...\n");
    // The key is dropped: a 'q' or the end of the input here still runs the polls, and the second
    // wait below decides about leaving.
    wait_key();
    uint32_t count_a = 0;
    tavik_status poll_rc = poll_interrupts(handle, l->a, &count_a, k_poll_first);
    if (poll_failed(poll_rc))
        return poll_rc;

    int32_t changed = 0, second = 0, third = 0;
    tavik_status rc = mi_refresh_subsystems(handle, l->changed, INT_DEBUG_LIST_LEN, &changed, l->second,
                                            &second, l->third, &third);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("The refresh operation failed status = %s\n", status_name(rc));
        return rc;
    }
    printf("-D- Changed subsystems number is %d\n", changed);

    for (uint32_t i = 0; i < count_a; ++i) {
        // The two bits make 0x41: a mask of 0x42 passes through bit 0x40, a mask of 0x06 is
        // skipped. Later polls are not merged yet, so the pass sees the entries of the first poll.
        if (!(l->a[i].mask & k_presence_masks))
            continue;
        printf("-D- PRESENT changed\n");
        rc = mi_refresh_one_subsystem(handle, l->a[i].shndl);
        if (rc != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("mi_refresh_one_subsystem failed\n");
            printf(": %s (%d)\n", status_name(rc), rc);
            return rc;
        }
    }

    for (int p = 0; poll_rc == TAVIK_MORE_INTS; ++p) {
        // Polls run for p = 0 to 29. At 30 the cycle gives up on a service that keeps answering
        // TAVIK_MORE_INTS, but without a failure: what was gathered is still listed below.
        if (p == k_more_polls) {
            printf("-D- seems the loop is stuck !! stop\n");
            break;
        }
        printf("-D- while loop: %d\n", p);
        uint32_t count_b = 0;
        poll_rc = poll_interrupts(handle, l->b, &count_b, k_poll_more);
        if (poll_failed(poll_rc))
            return poll_rc;
        merge_int_lists(l->a, count_a, l->b, count_b, k_merge_max, &count_a);
    }

    if (count_a > 0) {
        printf("-D- Got %d interrupts\n", count_a);
        CHECK_RC(list_entries(handle, l->a, count_a));
    }

    printf("Press any key %d..\n", pass);
    const int key = wait_key();
    // 'f' polls once more into `a`, replacing the merged list that was just printed, while 'q'
    // leaves without that poll. A TAVIK_MORE_INTS answer is accepted here and no further poll
    // follows it.
    if (key == 'f') {
        poll_rc = poll_interrupts(handle, l->a, &count_a, k_poll_final);
        if (poll_failed(poll_rc))
            return poll_rc;
        printf("-D- int_rc = %d\n", poll_rc);
        if (count_a > 0)
            CHECK_RC(list_entries(handle, l->a, count_a));
    }
    // With no input left no key can ever end the loop: take it as 'q'.
    *leave = key == 'q' || key == 'f' || key == k_end_of_input;
    return TAVIK_OK;
}

}  // namespace

tavik_status merge_int_list_entry(st_int_info* dst, uint32_t dst_count, const st_int_info* entry,
                                  uint32_t* added) {
    *added = 0;
    for (uint32_t i = 0; i < dst_count; ++i) {
        if (dst[i].shndl != entry->shndl)
            continue;
        // A listed 0x40 that meets a new 0x1 becomes 0x41, but a listed 0x1 stays 0x1 whatever
        // follows.
        if (dst[i].mask != 1)
            dst[i].mask |= entry->mask;
        return TAVIK_OK;
    }
    // The capacity of the list is not known here: the caller must have a free slot at
    // dst[dst_count].
    dst[dst_count] = *entry;
    *added = 1;
    return TAVIK_OK;
}

tavik_status merge_int_lists(st_int_info* dst, uint32_t dst_count, const st_int_info* src, uint32_t src_count,
                             uint32_t max, uint32_t* new_count) {
    *new_count = dst_count;
    for (uint32_t i = 0; i < src_count; ++i) {
        if (*new_count == max) {
            printf("-D- got max number of interrupts\n");
            break;
        }
        // The search covers *new_count entries, those appended in this call included, so two
        // entries of `src` for one new module end up as one.
        uint32_t added = 0;
        merge_int_list_entry(dst, *new_count, &src[i], &added);
        *new_count += added;
    }
    return TAVIK_OK;
}

void int_debug_set_key_reader(int_debug_key_fn reader) {
    g_key_reader = reader ? reader : read_stdin_key;
}

tavik_status int_debug_loop(mi_handle* handle) {
    // Shared by every call, so two runs of the loop must not overlap. Old content does no harm,
    // since each cycle counts its entries afresh.
    static int_lists lists;
    bool leave = false;
    for (int pass = 0; !leave; ++pass)
        CHECK_RC(cycle(handle, &lists, pass, &leave));
    return TAVIK_OK;
}
