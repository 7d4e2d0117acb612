#include "catalog_lock.h"

#include "errors.h"

namespace quenby::catalog {

namespace {

const wchar_t kMutexName[] = L"Global\\Quenby.SOAP.CatalogFile";
// A holder only keeps the lock for one load and save; far longer means something is stuck.
constexpr DWORD kWaitMs = 60000;

}  // namespace

MachineLock::MachineLock() {
    mutex_.Reset(CreateMutexW(nullptr, FALSE, kMutexName));
    // Made by another account: its default rights may not let us create, only wait.
    if (!mutex_ && GetLastError() == ERROR_ACCESS_DENIED)
        mutex_.Reset(OpenMutexW(SYNCHRONIZE, FALSE, kMutexName));
    if (!mutex_) throw HResultError(HResultFromWin32(GetLastError()));
    switch (WaitForSingleObject(mutex_.Get(), kWaitMs)) {
        case WAIT_OBJECT_0:
        // A holder died; saves replace the file in one step, so the file is still whole.
        case WAIT_ABANDONED:
            return;
        case WAIT_TIMEOUT:
            throw HResultError(HResultFromWin32(ERROR_TIMEOUT));
        default:
            throw HResultError(HResultFromWin32(GetLastError()));
    }
}

MachineLock::~MachineLock() { ReleaseMutex(mutex_.Get()); }

}  // namespace quenby::catalog
