#pragma once

// The driver state a device record owns, and the typed access to it.

#include <memory>

// The state a chip driver keeps for one device. Each driver derives its state from
// driver_state; the device record owns it, and a driver reaches it only through
// state_as<T>(), which answers null for another driver's state (or for none), so one
// chip's state is never read as another's.
struct driver_state {
    virtual ~driver_state() = default;
};

// What a device record holds for its driver: either a state it owns, or a pointer to the
// catalogue data given at open (for drivers that keep no state of their own), or nothing.
// Catalogue data is tagged with the type it was stored as; catalogue_as<T>() answers null
// for any other type, for the same reason state_as<T>() does.
namespace driver_state_detail {
// One distinct address per type, also for types that are only declared.
template <class T>
inline constexpr char type_tag = 0;
}  // namespace driver_state_detail

class extra_info_holder {
public:
    extra_info_holder() = default;
    extra_info_holder(const extra_info_holder&) = delete;
    extra_info_holder& operator=(const extra_info_holder&) = delete;

    template <class T>
    T* state_as() const {
        return dynamic_cast<T*>(owned_.get());
    }
    driver_state* state() const { return owned_.get(); }
    bool has_state() const { return owned_ != nullptr; }

    void set_state(std::unique_ptr<driver_state> state) {
        owned_ = std::move(state);
        catalogue_ = nullptr;
        catalogue_type_ = nullptr;
    }
    std::unique_ptr<driver_state> release_state() { return std::move(owned_); }

    template <class T>
    void set_catalogue(const T* data) {
        owned_.reset();
        catalogue_ = data;
        catalogue_type_ = data ? &driver_state_detail::type_tag<T> : nullptr;
    }
    template <class T>
    const T* catalogue_as() const {
        if (!catalogue_type_ || catalogue_type_ != &driver_state_detail::type_tag<T>)
            return nullptr;
        return static_cast<const T*>(catalogue_);
    }
    // The catalogue data whatever its type (null when none), for traces.
    const void* catalogue() const { return catalogue_; }

    bool empty() const { return !owned_ && !catalogue_; }
    void reset() {
        owned_.reset();
        catalogue_ = nullptr;
        catalogue_type_ = nullptr;
    }

private:
    std::unique_ptr<driver_state> owned_;
    const void* catalogue_ = nullptr;
    const char* catalogue_type_ = nullptr;
};
