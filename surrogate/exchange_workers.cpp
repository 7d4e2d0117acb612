/*
 * Runs exchanges on worker threads that are reused while work keeps coming. StartExchange takes a
 * Worker off the idle list or makes one, sets its work and signals its event; WorkerThread runs
 * the work, puts itself on the list and waits again. PoolLock guards the list, and removing a
 * worker from it under that lock is what claims it. A worker nobody claims for three seconds
 * removes itself and ends.
 */
#include "exchange_workers.h"

#include "module_state.h"
#include "raii.h"

#include <vector>

namespace quenby::surrogate {

namespace {

constexpr DWORD kIdleMs = 3000;

struct Worker {
    // Auto-reset: a signal set before the thread first waits is kept, and it releases one wait
    // only.
    Handle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ExchangeWork* work = nullptr;
    HMODULE pinned = nullptr;
};

CriticalSection& PoolLock() {
    static CriticalSection* cs = new CriticalSection;  // outlives every static user
    return *cs;
}
std::vector<Worker*>& Idle() {
    static auto* idle = new std::vector<Worker*>;
    return *idle;
}

DWORD WINAPI WorkerThread(void* parameter) {
    auto* w = static_cast<Worker*>(parameter);
    // Copied out because w is deleted before the module reference is given up.
    HMODULE pinned = w->pinned;
    {
        // The enclosing block leaves the apartment before FreeLibraryAndExitThread, which does not
        // return and would skip this destructor.
        ComInit com(COINIT_MULTITHREADED);
        for (;;) {
            if (WaitForSingleObject(w->wake.Get(), kIdleMs) == WAIT_TIMEOUT) {
                Lock lock(PoolLock());
                auto& idle = Idle();
                bool stillIdle = false;
                for (auto it = idle.begin(); it != idle.end(); ++it) {
                    if (*it == w) {
                        idle.erase(it);
                        stillIdle = true;
                        break;
                    }
                }
                if (stillIdle) break;  // nobody chose it meanwhile
                continue;              // chosen: its wake-up is on the way
            }
            ExchangeWork* work = w->work;
            w->work = nullptr;
            if (work) work->Run();
            Lock lock(PoolLock());
            Idle().push_back(w);
        }
    }
    delete w;
    // The module stays loaded until this thread is out of its code.
    if (pinned) FreeLibraryAndExitThread(pinned, 0);
    return 0;
}

}  // namespace

bool StartExchange(ExchangeWork* work) {
    Worker* w = nullptr;
    {
        Lock lock(PoolLock());
        auto& idle = Idle();
        if (!idle.empty()) {
            // The worker that finished last goes first, so under light load the others reach their
            // time-out.
            w = idle.back();
            idle.pop_back();
        }
    }
    if (w) {
        w->work = work;
        SetEvent(w->wake.Get());
        return true;
    }
    w = new Worker;
    if (!w->wake) {
        delete w;
        return false;
    }
    w->work = work;
    SetEvent(w->wake.Get());
    if (g_module && g_module != GetModuleHandleW(nullptr))
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&WorkerThread), &w->pinned);
    HANDLE t = CreateThread(nullptr, 0, WorkerThread, w, 0, nullptr);
    if (!t) {
        if (w->pinned) FreeLibrary(w->pinned);
        delete w;
        return false;
    }
    // The running thread now owns w and may already have deleted it; only the thread handle is
    // still this function's.
    CloseHandle(t);
    return true;
}

}  // namespace quenby::surrogate
