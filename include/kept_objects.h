// COM objects kept for later users instead of made anew: under this platform a creation
// costs more than most uses. One user at a time has each; beyond `most` a given-back object
// is let go. The kept objects belong to one state, a number the owner chooses (such as the
// registrations they were made under): a take or a give under another state lets every kept
// one go first.
//
// A holder that would live until process exit is made with new and never destroyed, since the
// objects' module may be gone before its destructor would run; Clear lets them go while that
// module is loaded.
#pragma once

#include "com_owners.h"
#include "system_owners.h"

#include <cstddef>
#include <vector>

namespace quenby {

template <class Interface>
class KeptObjects {
  public:
    explicit KeptObjects(std::size_t most) : most_(most) {}
    KeptObjects(const KeptObjects&) = delete;
    KeptObjects& operator=(const KeptObjects&) = delete;

    // A kept object of that state, or null.
    ComPtr<Interface> Take(unsigned long long state = 0) {
        std::vector<ComPtr<Interface>> outdated;  // released after the lock
        Lock guard(lock_);
        if (state != state_) {
            outdated.swap(idle_);
            state_ = state;
            return nullptr;
        }
        if (idle_.empty()) return nullptr;
        ComPtr<Interface> object = std::move(idle_.back());
        idle_.pop_back();
        return object;
    }

    // Keeps the object for a later take of the same state; lets it go otherwise.
    void Give(ComPtr<Interface> object, unsigned long long state = 0) noexcept {
        if (!object) return;
        try {
            Lock guard(lock_);
            if (state == state_ && idle_.size() < most_) idle_.push_back(std::move(object));
        } catch (...) {
            // Not kept: a later user makes a new one.
        }
    }

    void Clear() {
        std::vector<ComPtr<Interface>> dropped;  // released after the lock
        Lock guard(lock_);
        dropped.swap(idle_);
    }

  private:
    CriticalSection lock_;
    std::vector<ComPtr<Interface>> idle_;
    unsigned long long state_ = 0;
    std::size_t most_;
};

}  // namespace quenby
