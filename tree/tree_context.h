#pragma once

// Run-time state of one tree. The hardware catalogue is constant and shared by every tree
// of the process (the watchdog command runs a second tree on another thread), so whatever
// the hardware code keeps beside catalogue rows lives here, one copy per tree: the handle
// counter, the CPLD register caches, the pin-name indexes, the rows adjusted for the
// system found and the CPLD_TOR register map chosen for the board.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "tree/subsystem.h"

struct cpld_reg_map;

struct TreeContext {
    TreeContext() = default;
    TreeContext(const TreeContext&) = delete;
    TreeContext& operator=(const TreeContext&) = delete;

    // The current-handle counter: a record opened without a parent takes ROOT_SHNDL, each
    // child the value the builder sets before opening it.
    uint8_t next_shndl = ROOT_SHNDL;

    // The tree was opened as a dry run.
    bool dry_run = false;

    // Taken from the process setting when the root opens, so a tree keeps the setting it was
    // built with.
    bool ignore_powered = false;

    // The CPLD_TOR register map of the board looked up last.
    const cpld_reg_map* cpld_tor_map = nullptr;

    // Per-tree state kept for a catalogue row or table (`key` is the row's address): made
    // on first use from `init`, then the same object for the life of the tree.
    template <class T, class... Args>
    T& state_for(const void* key, Args&&... init) {
        auto it = states_.find(key);
        if (it == states_.end()) {
            it = states_.emplace(key, std::make_unique<Holder<T>>(std::forward<Args>(init)...)).first;
        }
        return static_cast<Holder<T>*>(it->second.get())->value;
    }
    bool has_state(const void* key) const { return states_.count(key) != 0; }
    void drop_state(const void* key) { states_.erase(key); }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        template <class... Args>
        explicit Holder(Args&&... init) : value(std::forward<Args>(init)...) {}
        T value;
    };
    std::unordered_map<const void*, std::unique_ptr<HolderBase>> states_;

public:
    // A bus recovery of this tree is running. The recovery drives reset pins, and a pin
    // behind the stuck bus fails its transfer, which would start a recovery of its own
    // without end; while this is set, a failed transfer answers its own failure instead.
    bool bus_recovery_running = false;
};

// The handle of a record about to be opened: ROOT_SHNDL without a parent, else the
// counter of the tree (`ctx`, or the parent's when null; 0 when neither has one).
uint8_t st_take_shndl(TreeContext* ctx, const subsystem* parent);
// The tree builder sets the counter to position + 1 before opening each child.
void st_set_next_shndl(TreeContext* ctx, uint8_t shndl);
// Every exit path of a root open and the root's close put the counter back.
void st_reset_shndl(TreeContext* ctx);

// The tree's pin-name index of a CPLD register map (the tree's own copy of it), made on first
// use; null without a tree or a map.
struct cpld_pin_index;
const cpld_pin_index* st_tree_cpld_pin_index(TreeContext* ctx, const cpld_reg_map* map);

struct adm_regs_info;

// The tree's own copy of a catalogue CPLD map (header, register rows and both pin tables),
// which the CPLD driver may change: register cache, LED fix-up images. Every device of the
// tree that uses the same catalogue map gets the same copy; another tree gets its own.
cpld_reg_map* st_tree_cpld_map(TreeContext* ctx, const cpld_reg_map* map);

// The tree's own copy of a board's ADM1024 requirement records (as many as the first
// record's "AR_SZ" row counts), which the ADM1024 driver adjusts after creation.
adm_regs_info* st_tree_adm_records(TreeContext* ctx, const adm_regs_info* records);
