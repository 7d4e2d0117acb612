// Things kept for later users instead of made anew, at most `most` of them, each under the
// stamp of what it was made from, and handed out only under that same stamp. A stamp is one
// of three kinds:
// - a generation (an unsigned number that only grows, change_generation.h), which moves on
//   for everything at once: a take or give under a later one lets every entry go first, and
//   one under an earlier one finds nothing and keeps nothing; 0 keeps nothing;
// - a file's identity (file_identity.h), which is one file's: a take lets go only the
//   entries it looks for that are kept under another identity;
// - NoStamp, for things that never go stale.
// Values are released outside the lock. A pool that would live until process exit is made
// with new and never destroyed, since the values' module may be gone before its destructor
// would run; Clear lets them go while that module is loaded.
#pragma once

#include "system_owners.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenby {

struct NoStamp {
    bool operator==(NoStamp) const { return true; }
    bool operator!=(NoStamp) const { return false; }
};

template <class Value, class Stamp>
class KeptPool {
  public:
    explicit KeptPool(std::size_t most) : most_(most) {}
    KeptPool(const KeptPool&) = delete;
    KeptPool& operator=(const KeptPool&) = delete;

    // Takes out the entry last kept under the stamp whose value `fits`; none when there is
    // none. Entries that fit under another stamp are let go, or handed to `outdated`.
    template <class Fits>
    std::optional<Value> Take(const Stamp& stamp, Fits fits,
                              std::vector<Value>* outdated = nullptr) {
        std::vector<Entry> dropped;  // released after the lock
        Lock guard(lock_);
        if (!Current(stamp, dropped)) return std::nullopt;
        std::optional<Value> found;
        for (std::size_t i = entries_.size(); i-- > 0;) {
            if (!fits(static_cast<const Value&>(entries_[i].value))) continue;
            const bool same = entries_[i].stamp == stamp;
            if (!same && outdated) outdated->push_back(std::move(entries_[i].value));
            if (!same && !outdated) dropped.push_back(std::move(entries_[i]));
            if (same) found.emplace(std::move(entries_[i].value));
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            if (same) break;
        }
        return found;
    }
    // The newest entry under the stamp, whatever it holds.
    std::optional<Value> TakeAny(const Stamp& stamp) {
        return Take(stamp, [](const Value&) { return true; });
    }

    // Keeps the value for a later take under the same stamp; lets it go when the pool is
    // full or the stamp is outdated.
    void Give(const Stamp& stamp, Value value) noexcept {
        try {
            std::vector<Entry> dropped;  // released after the lock
            Lock guard(lock_);
            if (Current(stamp, dropped) && entries_.size() < most_)
                entries_.push_back({stamp, std::move(value)});
        } catch (...) {
            // Not kept: a later user makes a new one.
        }
    }

    void Clear() {
        std::vector<Entry> dropped;  // released after the lock
        Lock guard(lock_);
        dropped.swap(entries_);
    }

  private:
    struct Entry {
        Stamp stamp;
        Value value;
    };
    static constexpr bool kGeneration = std::is_integral_v<Stamp>;

    // Under the lock: false when nothing may be kept or found under the stamp.
    bool Current(const Stamp& stamp, std::vector<Entry>& dropped) {
        if constexpr (kGeneration) {
            if (stamp == 0 || stamp < latest_) return false;
            if (stamp > latest_) {
                dropped.swap(entries_);
                latest_ = stamp;
            }
        }
        return true;
    }

    CriticalSection lock_;
    std::vector<Entry> entries_;  // oldest first
    Stamp latest_{};              // generations only: the latest taken or given under
    std::size_t most_;
};

}  // namespace quenby
