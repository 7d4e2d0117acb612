/*
 * Gathers debug output by one of two routes into a list guarded by a mutex. In its own process a
 * vectored handler picks each line out of the exception that OutputDebugStringA raises, and all
 * such captures share one static list. For another process a thread attaches as debugger, pumps
 * its events and copies the text out of its memory into a list the capture owns. That thread has
 * to end before its list is freed.
 */
#include "debug_output.h"

#include <mutex>

namespace quenby::test {

struct DebugOutputCapture::Collected {
    mutable std::mutex mu;
    std::vector<std::string> lines;

    void Add(std::string line) {
        std::lock_guard<std::mutex> g(mu);
        lines.push_back(std::move(line));
    }
};

namespace {

DebugOutputCapture::Collected& ThisProcess() {
    // The constructor calls this before it installs the handler, so the list is already built when
    // the first exception arrives.
    static DebugOutputCapture::Collected collected;
    return collected;
}

LONG CALLBACK OnDebugString(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* rec = info->ExceptionRecord;
    if (rec->ExceptionCode == DBG_PRINTEXCEPTION_C && rec->NumberParameters >= 2) {
        size_t len = static_cast<size_t>(rec->ExceptionInformation[0]);
        const char* text = reinterpret_cast<const char*>(rec->ExceptionInformation[1]);
        // The reported length includes the terminator: "ab" arrives as 3 and is kept as 2
        // characters. The test for 0 keeps the subtraction from wrapping.
        if (text) ThisProcess().Add(std::string(text, len ? len - 1 : 0));
    }
    // The exception is only watched; passing it on lets the usual handling of debug output take
    // place.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// Debug events reach only the thread that attached, so the whole session runs on a thread
// of its own.
class DebugOutputCapture::Debugger {
  public:
    Debugger(DWORD processId, Collected& lines)
        : processId_(processId),
          lines_(lines),
          ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        // Started in the constructor body, when the members that Loop reads are set; Loop does not
        // use thread_, which is assigned only here.
        thread_ = CreateThread(nullptr, 0, &Debugger::Main, this, 0, nullptr);
        if (thread_) WaitForSingleObject(ready_, 10000);
    }
    ~Debugger() {
        // Loop looks at the flag after each event or 100 ms wait, so the thread normally ends well
        // within the wait below.
        InterlockedExchange(&stop_, 1);
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        CloseHandle(ready_);
    }
    bool Attached() const { return attached_; }

  private:
    static DWORD WINAPI Main(void* self) {
        static_cast<Debugger*>(self)->Loop();
        return 0;
    }
    void Loop();

    DWORD processId_;
    Collected& lines_;
    bool attached_ = false;
    volatile LONG stop_ = 0;
    HANDLE ready_;
    HANDLE thread_;
};

void DebugOutputCapture::Debugger::Loop() {
    attached_ = DebugActiveProcess(processId_) != FALSE;
    // Without this the system would kill the process when the debugging thread ends.
    if (attached_) DebugSetProcessKillOnExit(FALSE);
    // Signalled after attached_ is written, and on failure too, so the constructor does not sit
    // out its 10 seconds.
    SetEvent(ready_);
    if (!attached_) return;
    HANDLE process = nullptr;
    while (!stop_) {
        DEBUG_EVENT e;
        if (!WaitForDebugEvent(&e, 100)) continue;
        DWORD status = DBG_CONTINUE;
        switch (e.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                // Kept for reading the process's memory later. The system closes this handle
                // itself, while the file handles in these events are the debugger's to close.
                process = e.u.CreateProcessInfo.hProcess;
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
                    // Cut to what was really read, then the terminator is taken off, so both
                    // routes give lines of the same form.
                    text.resize(read);
                    if (!text.empty() && text.back() == '\0') text.pop_back();
                    lines_.Add(text);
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
        // The process stands still from the event until this call, so each path through the switch
        // has to reach it.
        ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
    }
    DebugActiveProcessStop(processId_);
}

DebugOutputCapture::DebugOutputCapture() : lines_(&ThisProcess()) {
    // Empties the shared list, so a new capture in this process also discards what an earlier one
    // had gathered.
    Clear();
    handler_ = AddVectoredExceptionHandler(1, OnDebugString);
}

DebugOutputCapture::DebugOutputCapture(DWORD processId) : lines_(new Collected) {
    debugger_ = std::make_unique<Debugger>(processId, *lines_);
}

DebugOutputCapture::~DebugOutputCapture() {
    if (handler_) RemoveVectoredExceptionHandler(handler_);
    if (debugger_) {
        // The thread must be gone before its list is deleted. A capture of this process has no
        // debugger and leaves the static list alone.
        debugger_.reset();
        delete lines_;
    }
}

bool DebugOutputCapture::Attached() const { return !debugger_ || debugger_->Attached(); }

std::vector<std::string> DebugOutputCapture::Lines() const {
    std::lock_guard<std::mutex> g(lines_->mu);
    return lines_->lines;
}

bool DebugOutputCapture::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> g(lines_->mu);
    for (const auto& l : lines_->lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void DebugOutputCapture::Clear() {
    std::lock_guard<std::mutex> g(lines_->mu);
    lines_->lines.clear();
}

}  // namespace quenby::test
