/*
 * Runs work on a small set of long-lived COM threads. A caller puts a pointer to its task in an
 * apartment's queue, signals the thread and sleeps until the task is marked done; the thread
 * delivers window messages between batches of tasks. Each apartment's lock guards its queue, done
 * marks and ending flag, while a separate lock guards the slots from which apartments are handed
 * out.
 */
#include "object_apartments.h"

#include "com_owners.h"
#include "system_owners.h"

#include <array>
#include <deque>
#include <memory>

namespace quenby::extension {

// One thread in the single-threaded apartment it joined, running what it is handed in order.
class ObjectApartment {
  public:
    ObjectApartment() {
        ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!ready_) return;
        thread_.Reset(CreateThread(nullptr, kStackBytes, &ObjectApartment::Main, this,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId_));
    }
    ObjectApartment(const ObjectApartment&) = delete;
    ObjectApartment& operator=(const ObjectApartment&) = delete;
    ~ObjectApartment() { End(); }

    bool Started() const { return static_cast<bool>(thread_); }

    bool Run(const std::function<void()>& work) {
        // Queued from its own thread, the work would wait for a thread that is itself waiting, so
        // it runs directly.
        if (GetCurrentThreadId() == threadId_) {
            work();
            return true;
        }
        // The task lives on the caller's stack and the queue holds a bare pointer to it, so this
        // frame must stay until done is set.
        Task task{&work, false};
        Lock guard(lock_);
        if (ending_) return false;
        queue_.push_back(&task);
        SetEvent(ready_.Get());
        while (!task.done) SleepConditionVariableCS(&finished_, lock_.Native(), INFINITE);
        return true;
    }

    void End() {
        if (!thread_) return;
        {
            Lock guard(lock_);
            ending_ = true;
            SetEvent(ready_.Get());
        }
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }

  private:
    struct Task {
        const std::function<void()>* work;
        bool done;
    };
    static constexpr SIZE_T kStackBytes = 256 * 1024;

    static DWORD WINAPI Main(void* self) {
        static_cast<ObjectApartment*>(self)->Loop();
        return 0;
    }

    void Loop() {
        ComInit com(COINIT_APARTMENTTHREADED);
        HANDLE ready = ready_.Get();
        for (;;) {
            // Objects of the apartment may post themselves messages: they are delivered here.
            const DWORD woke = MsgWaitForMultipleObjects(1, &ready, FALSE, INFINITE, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0 + 1) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                continue;
            }
            // The event resets itself and does not count: three tasks queued before the thread
            // wakes may leave one signal, so the queue is drained before the next wait.
            for (;;) {
                Task* task = nullptr;
                {
                    Lock guard(lock_);
                    if (queue_.empty()) {
                        // Checked with the queue empty, so work accepted before End still runs.
                        if (ending_) return;
                        break;
                    }
                    task = queue_.front();
                    queue_.pop_front();
                }
                try {
                    (*task->work)();
                } catch (...) {
                }
                Lock guard(lock_);
                // Once the lock is left, the caller may return and its Task be gone. Callers of
                // different tasks share the condition, so all are woken and each checks its own
                // mark.
                task->done = true;
                WakeAllConditionVariable(&finished_);
            }
        }
    }

    Handle ready_;
    Handle thread_;
    DWORD threadId_ = 0;
    CriticalSection lock_;
    CONDITION_VARIABLE finished_ = CONDITION_VARIABLE_INIT;
    std::deque<Task*> queue_;
    bool ending_ = false;
};

namespace {

constexpr size_t kApartments = 4;

CriticalSection g_lock;
// Never destroyed at process exit, when the served classes' modules may be gone;
// EndObjectApartments ends the threads while they are loaded.
auto& g_apartments = *new std::array<std::unique_ptr<ObjectApartment>, kApartments>();
size_t g_next = 0;

}  // namespace

ObjectApartment* NextObjectApartment() {
    Lock guard(g_lock);
    std::unique_ptr<ObjectApartment>& slot = g_apartments[g_next];
    // Turns go 0, 1, 2, 3 and back to 0. The turn moves on even when no thread starts, so the next
    // call tries another slot.
    g_next = (g_next + 1) % kApartments;
    if (!slot) {
        auto made = std::make_unique<ObjectApartment>();
        if (!made->Started()) return nullptr;
        slot = std::move(made);
    }
    return slot.get();
}

bool RunInApartment(ObjectApartment* apartment, const std::function<void()>& work) {
    return apartment->Run(work);
}

void EndObjectApartments() {
    // The slots are emptied under the lock, but the threads are waited for outside it, since their
    // last tasks may call NextObjectApartment. Returning destroys the apartments, so pointers
    // handed out earlier must no longer be used.
    std::array<std::unique_ptr<ObjectApartment>, kApartments> ending;
    {
        Lock guard(g_lock);
        ending.swap(g_apartments);
    }
    for (auto& a : ending)
        if (a) a->End();
}

}  // namespace quenby::extension
