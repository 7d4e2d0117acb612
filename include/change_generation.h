// A number for the state of some registry keys: it stays the same while nothing below them
// changed and moves on with every change. A wait in the background sees the change event,
// moves the number on and asks for the next notification, so a reader only reads it. What is
// kept under one generation is used again only under that generation; under 0, when the keys
// cannot be watched, nothing may be kept.
//
// Exact for every reader: a change made before Current() began (by any process) is under an
// earlier generation. The change sets the event before the background wait can run, so
// Current() also looks at the event once, and moves the number on itself when it is set.
#pragma once

#include "system_owners.h"

#include <atomic>
#include <initializer_list>
#include <utility>
#include <vector>

namespace quenby {

class ChangeGeneration {
  public:
    // One key to watch (with everything below it): the first of its places that opens.
    struct Place {
        HKEY root;
        const wchar_t* path;
    };
    using Choice = std::vector<Place>;

    explicit ChangeGeneration(std::initializer_list<Choice> keys) : keys_(keys) {
        open_.resize(keys_.size());
    }
    ChangeGeneration(const ChangeGeneration&) = delete;
    ChangeGeneration& operator=(const ChangeGeneration&) = delete;
    ~ChangeGeneration() { Stop(); }

    // The generation now; 0 while the keys cannot be watched.
    unsigned long long Current() {
        const unsigned long long before = moves_.load();
        if ((before & 1) == 0) {
            const unsigned long long seen = generation_.load();
            const bool unset = seen != 0 && WaitForSingleObject(event_.load(), 0) == WAIT_TIMEOUT;
            // A move that began meanwhile may have reset the event before its new number.
            if (unset && moves_.load() == before) return seen;
        }
        Lock guard(lock_);
        if (generation_.load() == 0 || WaitForSingleObject(event_.load(), 0) != WAIT_TIMEOUT)
            Move();
        return generation_.load();
    }

    // Stops the background wait and lets the keys go (before the module unloads); a later
    // Current() starts again.
    void Stop() {
        for (;;) {
            HANDLE wait = nullptr;
            {
                Lock guard(lock_);
                wait = std::exchange(wait_, nullptr);
                if (!wait) {
                    for (RegKey& key : open_) key.Close();
                    generation_.store(0);
                    event_.store(nullptr);
                    changed_.Reset();
                    return;
                }
            }
            // Outside the lock, which a running wait callback takes.
            UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
        }
    }

  private:
    static void CALLBACK Changed(void* self, BOOLEAN) {
        auto* g = static_cast<ChangeGeneration*>(self);
        Lock guard(g->lock_);
        if (g->changed_ && WaitForSingleObject(g->changed_.Get(), 0) != WAIT_TIMEOUT) g->Move();
    }

    // Under the lock. The notification is asked for after the reset, so a change made while
    // it is asked for is either signalled or older than the new number, and what is kept
    // under that number is read after it. The keys are opened anew, since one may have been
    // deleted and made again, and before the reset, since closing a watched key may set it.
    void Move() {
        moves_.fetch_add(1);
        generation_.store(Arm() ? ++last_ : 0);
        moves_.fetch_add(1);
    }

    bool Arm() {
        if (!changed_) {
            changed_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (!changed_) return false;
            event_.store(changed_.Get());
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            open_[i].Close();
            for (const Place& place : keys_[i])
                if (open_[i].Open(place.root, place.path, KEY_NOTIFY) == ERROR_SUCCESS) break;
            if (!open_[i]) return false;
        }
        ResetEvent(changed_.Get());
        for (const RegKey& key : open_)
            if (RegNotifyChangeKeyValue(key.Get(), TRUE,
                                        REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                        changed_.Get(), TRUE) != ERROR_SUCCESS)
                return false;
        // The wait runs in its own thread, which never loads a module: it can be stopped
        // while the loader is busy unloading this one.
        if (!wait_ && !RegisterWaitForSingleObject(&wait_, changed_.Get(), &Changed, this, INFINITE,
                                                   WT_EXECUTEINWAITTHREAD)) {
            wait_ = nullptr;
            return false;
        }
        return true;
    }

    const std::vector<Choice> keys_;
    CriticalSection lock_;
    std::vector<RegKey> open_;
    Handle changed_;
    HANDLE wait_ = nullptr;
    std::atomic<HANDLE> event_{nullptr};  // changed_, for readers outside the lock
    std::atomic<unsigned long long> generation_{0};
    std::atomic<unsigned long long> moves_{0};  // odd while a move is under way
    unsigned long long last_ = 0;
};

}  // namespace quenby
