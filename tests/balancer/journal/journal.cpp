// The journal fixture's object and exports.
#include "balancer_journal.h"
#include "com_server.h"

#include <string>

using namespace quenby;

namespace {

// Gives an empty string both for an unset variable and for a value too long for the buffer: 1023
// characters still fit, while for a longer one the call returns the size it needs, 1024 or more.
std::wstring Environment(const wchar_t* name) {
    wchar_t buf[1024];
    const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// Calls of all threads append whole lines.
CriticalSection g_file;

class JournalObject : public com::SingleInterface<IJournal>, private com::ModuleObject {
  public:
    // A mark is noted only after the wait, so a call cut off while it sleeps leaves no line. The
    // host's name goes out last, and until then *machine stays null, so a failed call hands back
    // no string.
    STDMETHODIMP Note(BSTR mark, LONG milliseconds, BSTR* machine) override {
        if (!machine) return E_POINTER;
        *machine = nullptr;
        // As if the process were killed: whatever it serves at that moment gets no answer.
        if (mark && std::wstring(mark) == L"kill") TerminateProcess(GetCurrentProcess(), 9);
        // Or as if the object had a fault.
        if (mark && std::wstring(mark) == L"crash") *static_cast<volatile int*>(nullptr) = 1;
        // Sleeping before the lock is taken lets calls on several threads wait side by side;
        // inside it they would queue.
        if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
        const std::string line = WideToAnsi(std::wstring(mark ? mark : L""), CP_UTF8) + "\n";
        {
            Lock lock(g_file);
            Handle f(CreateFileW(Environment(L"BALANCER_JOURNAL").c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!f) return HResultFromWin32(GetLastError());
            DWORD written = 0;
            if (!WriteFile(f.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
                           nullptr))
                return HResultFromWin32(GetLastError());
        }
        *machine = SysAllocString(Environment(L"BALANCER_HOST").c_str());
        // An empty host name still gives a valid empty string and S_OK. Null means the allocation
        // failed, and by then the mark is already in the file.
        return *machine ? S_OK : E_OUTOFMEMORY;
    }
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) com::ProcessAttached(instance);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return com::GetClassObject<JournalObject>(CLSID_Journal, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

// Each step runs only if the one before succeeded, and the first failure is returned. Keys written
// before it stay.
STDAPI DllRegisterServer() {
    const std::wstring key = L"CLSID\\" + com::GuidText(CLSID_Journal);
    HRESULT hr = com::RegisterInprocClass(CLSID_Journal, L"Balancer journal fixture");
    // The console front end finds the class's library through this.
    if (SUCCEEDED(hr))
        hr = com::SetClassesValue(key + L"\\TypeLib", L"", com::GuidText(LIBID_BalancerJournal));
    if (SUCCEEDED(hr)) hr = com::SetClassesValue(key + L"\\Version", L"", L"1.0");
    return SUCCEEDED(hr) ? com::RegisterEmbeddedTypeLib() : hr;
}

// Only the removal of the class key decides the result; what the type library's removal returns is
// dropped.
STDAPI DllUnregisterServer() {
    com::UnregisterEmbeddedTypeLib();
    return com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(CLSID_Journal));
}
