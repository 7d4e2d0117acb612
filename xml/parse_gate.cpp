#include "parse_gate.h"

#include "errors.h"

#include <cwchar>
#include <new>

namespace quenby::xml {
namespace {

// Each module of the process maps one named page holding the address of the process's lock;
// the first to get there allocates it. The lock is never freed: another module may hold it.
class ProcessLock {
  public:
    ProcessLock() {
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\Quenby.XmlParseGate.%lu", GetCurrentProcessId());
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(void*), name);
        if (!mapping_) return;
        slot_ = static_cast<void**>(
            MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(void*)));
        if (!slot_) return;
        auto* mine = new (std::nothrow) SRWLOCK(SRWLOCK_INIT);
        if (!mine) return;
        void* prior = InterlockedCompareExchangePointer(slot_, mine, nullptr);
        if (prior) delete mine;
        lock_ = static_cast<SRWLOCK*>(prior ? prior : mine);
    }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    ~ProcessLock() {
        if (slot_) UnmapViewOfFile(slot_);
        if (mapping_) CloseHandle(mapping_);
    }
    SRWLOCK* Get() const { return lock_; }

  private:
    HANDLE mapping_ = nullptr;
    void** slot_ = nullptr;
    SRWLOCK* lock_ = nullptr;
};

SRWLOCK* TheLock() {
    static ProcessLock lock;
    return lock.Get();
}

}  // namespace

ParseGate::ParseGate() : lock_(TheLock()) {
    if (!lock_) throw HResultError(E_OUTOFMEMORY);
    AcquireSRWLockExclusive(lock_);
}

ParseGate::~ParseGate() { ReleaseSRWLockExclusive(lock_); }

}  // namespace quenby::xml
