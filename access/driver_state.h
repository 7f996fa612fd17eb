#pragma once

#include <memory>

// The state a chip driver keeps for one device. Each driver derives its state from
// driver_state; the device record owns it, and a driver reaches it only through
// state_as<T>(), which answers null for another driver's state, so one chip's state is
// never read as another's.
struct driver_state {
    virtual ~driver_state() = default;
};

class extra_info_holder {
public:
    extra_info_holder() = default;
    extra_info_holder(const extra_info_holder&) = delete;
    extra_info_holder& operator=(const extra_info_holder&) = delete;

    template <class T>
    T* state_as() const {
        return dynamic_cast<T*>(owned_.get());
    }
    void set_state(std::unique_ptr<driver_state> state) {
        owned_ = std::move(state);
        catalogue_ = nullptr;
    }
    std::unique_ptr<driver_state> release_state() { return std::move(owned_); }

    // Catalogue data given to the open for a device whose driver keeps no state of its own.
    template <class T>
    void set_catalogue(const T* data) {
        owned_.reset();
        catalogue_ = data;
    }
    template <class T>
    const T* catalogue_as() const {
        return static_cast<const T*>(catalogue_);
    }

    bool empty() const { return !owned_ && !catalogue_; }
    void reset() {
        owned_.reset();
        catalogue_ = nullptr;
    }

private:
    std::unique_ptr<driver_state> owned_;
    const void* catalogue_ = nullptr;
};
