/*
 * Attaches to a process as its debugger on a dedicated thread and collects the narrow debug
 * strings it writes. The constructor waits for an event that the loop sets once the attach has
 * succeeded or failed. The loop then handles one debug event at a time, appending text under the
 * mutex that Lines also takes to copy the list. The destructor raises a flag the loop checks
 * between events, and the loop detaches before its thread ends.
 */
#include "debugger_output.h"

namespace quenby::test {

DebuggerOutput::DebuggerOutput(DWORD processId)
    : processId_(processId), ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, &DebuggerOutput::Main, this, 0, nullptr);
    if (thread_) WaitForSingleObject(ready_, 10000);
}

DebuggerOutput::~DebuggerOutput() {
    InterlockedExchange(&stop_, 1);
    if (thread_) {
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    CloseHandle(ready_);
}

DWORD WINAPI DebuggerOutput::Main(void* self) {
    static_cast<DebuggerOutput*>(self)->Loop();
    return 0;
}

// Debug events reach only the thread that attached, so the whole session runs here.
void DebuggerOutput::Loop() {
    attached_ = DebugActiveProcess(processId_) != FALSE;
    // Without this, the end of the debugging thread could take the debugged process down with it.
    if (attached_) DebugSetProcessKillOnExit(FALSE);
    SetEvent(ready_);
    if (!attached_) return;
    HANDLE process = nullptr;
    while (!stop_) {
        DEBUG_EVENT e;
        // The short timeout lets a quiet process still give the loop a chance to notice the stop
        // flag.
        if (!WaitForDebugEvent(&e, 100)) continue;
        DWORD status = DBG_CONTINUE;
        switch (e.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                process = e.u.CreateProcessInfo.hProcess;
                // The file handle in this event belongs to the debugger and would leak if left
                // open; the process handle is closed by the system.
                if (e.u.CreateProcessInfo.hFile) CloseHandle(e.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (e.u.LoadDll.hFile) CloseHandle(e.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& s = e.u.DebugString;
                std::string text(s.nDebugStringLength, '\0');
                SIZE_T read = 0;
                if (process && !s.fUnicode &&
                    ReadProcessMemory(process, s.lpDebugStringData, &text[0], text.size(), &read)) {
                    text.resize(read);
                    // The reported length counts the terminating null, which is dropped so that
                    // lines compare equal to plain strings.
                    if (!text.empty() && text.back() == '\0') text.pop_back();
                    std::lock_guard<std::mutex> guard(mu_);
                    lines_.push_back(text);
                }
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // The process handles its own exceptions as it would undebugged.
                if (e.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            default:
                break;
        }
        // The threads of the process stay frozen until this call, so every handled event has to
        // reach it.
        ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
    }
    DebugActiveProcessStop(processId_);
}

std::vector<std::string> DebuggerOutput::Lines() {
    std::lock_guard<std::mutex> guard(mu_);
    return lines_;
}

}  // namespace quenby::test
