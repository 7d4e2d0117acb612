#include "wine_test.h"

#include "system_owners.h"

#include <cstdlib>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <mutex>

namespace quenby::test {

std::wstring BinPath(const std::wstring& file) { return std::wstring(SOAP_BIN_DIR) + L"\\" + file; }

std::wstring SourcePath(const std::wstring& relative) {
    std::wstring r = relative;
    for (auto& c : r)
        if (c == L'/') c = L'\\';
    return std::wstring(SOAP_SOURCE_DIR) + L"\\" + r;
}

std::wstring Env(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    // For a value too long for the buffer the call returns the size it needs, so such a value
    // reads as empty, like one that is not set.
    if (n == 0 || n >= 4096) return std::wstring();
    return std::wstring(buf, n);
}

namespace {

// Drains a pipe into a string on its own thread so that a chatty child never blocks.
struct PipeReader {
    // The reader owns none of these; whoever starts the thread keeps them alive while it runs.
    HANDLE pipe;
    std::string* out;
    std::mutex* mu;
};

DWORD WINAPI ReadPipe(void* arg) {
    auto* r = static_cast<PipeReader*>(arg);
    char buf[4096];
    DWORD n = 0;
    // ReadFile fails once the last write end of the pipe is closed, which ends the loop when the
    // child has gone.
    while (ReadFile(r->pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> g(*r->mu);
        r->out->append(buf, n);
    }
    return 0;
}

bool StartProcess(const std::wstring& commandLine, Handle& process, Handle* outRead) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    Handle readEnd, writeEnd;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (outRead) {
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &sa, 0)) return false;
        readEnd.Reset(r);
        writeEnd.Reset(w);
        // Only the write end is for the child. If it inherited the read end as well, its writes
        // would not fail after this side closes the pipe.
        SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = w;
        si.hStdError = w;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    // CreateProcessW may write into the command line it is given, so it gets a copy.
    std::wstring cmd = commandLine;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    process.Reset(pi.hProcess);
    // writeEnd stays in this scope and closes on return. If this process kept it open, the pipe
    // would never end and neither would ReadPipe.
    if (outRead) *outRead = std::move(readEnd);
    return true;
}

}  // namespace

DWORD RunProgram(const std::wstring& commandLine, std::string* output, DWORD timeoutMs) {
    Handle process, outRead;
    if (!StartProcess(commandLine, process, output ? &outRead : nullptr)) return ~0u;
    std::mutex mu;
    PipeReader reader{outRead.Get(), output, &mu};
    Handle thread;
    if (output) thread.Reset(CreateThread(nullptr, 0, ReadPipe, &reader, 0, nullptr));
    DWORD code = ~0u;
    if (WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), ~0u);
        // TerminateProcess only starts the ending; this wait lets the child's pipe handles close
        // before the reader is waited for.
        WaitForSingleObject(process.Get(), INFINITE);
    } else {
        GetExitCodeProcess(process.Get(), &code);
    }
    // Output can still sit in the pipe after the child has ended, so the reader gets time to
    // append the rest.
    if (thread) WaitForSingleObject(thread.Get(), 10000);
    return code;
}

DWORD RegisterServer(const std::wstring& dllPath) {
    return RunProgram(L"regsvr32.exe /s \"" + dllPath + L"\"");
}

DWORD UnregisterServer(const std::wstring& dllPath) {
    return RunProgram(L"regsvr32.exe /s /u \"" + dllPath + L"\"");
}

void SetRegistryDefault(HKEY root, const std::wstring& key, const std::wstring& value) {
    SetRegistryString(root, key, L"", value);
}

void SetRegistryString(HKEY root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& value) {
    RegKey k;
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(ERROR_SUCCESS, k.Create(root, key.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, k.SetString(name.c_str(), value));
}

void SetRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
    RegKey k;
    ASSERT_EQ(ERROR_SUCCESS, k.Create(root, key.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, k.SetDword(name.c_str(), value));
}

// A missing key and a missing value both give nullopt, so the result does not tell them apart.
std::optional<std::wstring> ReadRegistryString(HKEY root, const std::wstring& key,
                                               const std::wstring& name) {
    RegKey k;
    if (k.Open(root, key.c_str()) != ERROR_SUCCESS) return std::nullopt;
    std::wstring v;
    if (k.GetString(name.c_str(), v) != ERROR_SUCCESS) return std::nullopt;
    return v;
}

std::optional<std::wstring> ReadRegistryDefault(HKEY root, const std::wstring& key) {
    return ReadRegistryString(root, key, L"");
}

bool RegistryKeyExists(HKEY root, const std::wstring& key) {
    RegKey k;
    return k.Open(root, key.c_str()) == ERROR_SUCCESS;
}

void DeleteRegistryTree(HKEY root, const std::wstring& key) {
    // Results are ignored, so deleting a key that does not exist is no error.
    RegDeleteTreeW(root, key.c_str());
    RegDeleteKeyW(root, key.c_str());
}

namespace {
// Needs Winsock started, which both callers do. A server on the port sees a connection that opens
// and closes at once.
bool Listening(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return accepted;
}
}  // namespace

bool WaitForPort(unsigned short port, DWORD waitMs) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    DWORD start = GetTickCount();
    bool ok = false;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps. With waitMs 0
    // the port is not tried at all.
    while (!ok && GetTickCount() - start < waitMs) {
        ok = Listening(port);
        if (!ok) Sleep(50);
    }
    WSACleanup();
    return ok;
}

namespace {
constexpr int kTestPorts = 10;

unsigned short FirstTestPort() {
    const std::wstring given = Env(L"TEST_PORT");
    // A text that does not start with a number gives 0, which TestPort reports as a failure.
    if (!given.empty())
        return static_cast<unsigned short>(std::wcstoul(given.c_str(), nullptr, 10));
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    unsigned short found = 0;
    for (DWORD i = 0; i < 1000 && !found; ++i) {
        // The process id picks one of 1000 blocks of ten ports: id 1234 gives 20000 + 234 * 10 =
        // 22340, so ports 22340 to 22349. If one of them has a listener, the next i tries 22350.
        // The highest block ends at 29999.
        const auto base =
            static_cast<unsigned short>(20000 + ((GetCurrentProcessId() + i) % 1000) * kTestPorts);
        bool free = true;
        for (int p = 0; p < kTestPorts && free; ++p)
            free = !Listening(static_cast<unsigned short>(base + p));
        if (free) found = base;
    }
    WSACleanup();
    return found;
}
}  // namespace

unsigned short TestPort(int n) {
    // Chosen once and kept, because a later search would pass over the block as soon as a test's
    // own server listened in it.
    static const unsigned short first = FirstTestPort();
    if (first == 0 || n < 0 || n >= kTestPorts) {
        ADD_FAILURE() << "no test port " << n;
        return 0;
    }
    return static_cast<unsigned short>(first + n);
}

std::wstring LocalAddress(unsigned short port) { return L"127.0.0.1:" + std::to_wstring(port); }

namespace {
// The thread uses the mutex and the reader after the constructor has returned, so they live on the
// heap until the destructor.
struct ServerReader {
    std::mutex mu;
    PipeReader reader;
};
}  // namespace

ServerProcess::ServerProcess(const std::wstring& commandLine, unsigned short port, DWORD waitMs) {
    if (!StartProcess(commandLine, process_, &outRead_)) {
        ADD_FAILURE() << "cannot start the server program";
        // process_ and readerState_ stay empty here, so Running gives false and Stop does nothing.
        return;
    }
    auto* state = new ServerReader;
    state->reader = PipeReader{outRead_.Get(), &output_, &state->mu};
    readerState_ = state;
    reader_.Reset(CreateThread(nullptr, 0, ReadPipe, &state->reader, 0, nullptr));
    if (port && !WaitForPort(port, waitMs)) ADD_FAILURE() << "server not listening on " << port;
}

ServerProcess::~ServerProcess() {
    // Comes before the delete because the reader thread locks the mutex inside that state.
    Stop();
    delete static_cast<ServerReader*>(readerState_);
}

bool ServerProcess::Running() const {
    return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

// The order matters: the process ends first and closes its end of the pipe, the reader then drains
// the rest, and only after that does the handle it reads from close. A second call returns at
// once.
void ServerProcess::Stop() {
    if (!process_) return;
    if (Running()) TerminateProcess(process_.Get(), 1);
    WaitForSingleObject(process_.Get(), 10000);
    process_.Reset();
    if (reader_) WaitForSingleObject(reader_.Get(), 10000);
    reader_.Reset();
    outRead_.Reset();
}

std::string ServerProcess::Output() {
    if (!readerState_) return output_;
    std::lock_guard<std::mutex> g(static_cast<ServerReader*>(readerState_)->mu);
    return output_;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    for (;;) {
        std::wstring p = std::wstring(base) + L"soaptest-" +
                         std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(InterlockedIncrement(&counter));
        if (CreateDirectoryW(p.c_str(), nullptr)) {
            path_ = p;
            return;
        }
        // A folder left by an earlier process with the same id just moves the loop to the next
        // number. Any other error leaves path_ empty.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot create a temporary folder";
            return;
        }
    }
}

namespace {
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            // In a do loop, continue still runs the condition, so the search moves on to the next
            // entry.
            if (name == L"." || name == L"..") continue;
            std::wstring p = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(p);
            else {
                // DeleteFileW refuses a read-only file.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(h, &fd));
        // An open search handle would keep the folder from going away.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}
}  // namespace

TempDir::~TempDir() {
    // With an empty path the search pattern would be "\*", the root of the current drive.
    if (!path_.empty()) RemoveTree(path_);
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
    // Sharing for writing lets a file be read while another program still has it open to write.
    Handle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return std::nullopt;
    std::string data;
    char buf[8192];
    DWORD n = 0;
    while (ReadFile(f.Get(), buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
    return data;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    Handle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(f.Valid());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    ASSERT_EQ(bytes.size(), n);
}

FILETIME LastWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a));
    return a.ftLastWriteTime;
}

void SetLastWriteTime(const std::wstring& path, const FILETIME& t) {
    Handle f(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(f);
    ASSERT_TRUE(SetFileTime(f.Get(), nullptr, nullptr, &t));
}

namespace {

std::optional<FILE_BASIC_INFO> BasicInfo(const std::wstring& path) {
    Handle f(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
    FILE_BASIC_INFO info = {};
    if (!f || !GetFileInformationByHandleEx(f.Get(), FileBasicInfo, &info, sizeof(info)))
        return std::nullopt;
    return info;
}

std::optional<FILE_BASIC_INFO> FolderBasicInfo(const std::wstring& path) {
    Handle f(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_BASIC_INFO info = {};
    if (!f || !GetFileInformationByHandleEx(f.Get(), FileBasicInfo, &info, sizeof(info)))
        return std::nullopt;
    return info;
}

bool SameTimes(const FILE_BASIC_INFO& x, const FILE_BASIC_INFO& y) {
    return x.CreationTime.QuadPart == y.CreationTime.QuadPart &&
           x.LastAccessTime.QuadPart == y.LastAccessTime.QuadPart &&
           x.LastWriteTime.QuadPart == y.LastWriteTime.QuadPart &&
           x.ChangeTime.QuadPart == y.ChangeTime.QuadPart;
}

}  // namespace

// Longer than a step of the clock that stamps changes (4 ms at most on common kernels).
constexpr DWORD kClockStepMs = 20;

bool WriteTwinFiles(const std::wstring& a, const std::string& aBytes, const std::wstring& b,
                    const std::string& bBytes) {
    EXPECT_EQ(aBytes.size(), bBytes.size());
    // An hour back, as a copy keeps its original's stamps.
    FILETIME stamp;
    GetSystemTimeAsFileTime(&stamp);
    ULARGE_INTEGER t = {{stamp.dwLowDateTime, stamp.dwHighDateTime}};
    t.QuadPart -= 3600ull * 10'000'000;
    stamp = {t.LowPart, t.HighPart};
    // The change time is the clock's when the stamps are set: both set within one of its
    // steps share it, which a few tries bring about. Each try makes new files: a file whose
    // change time was read may get a finer one at its next change.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        DeleteFileW(a.c_str());
        DeleteFileW(b.c_str());
        WriteFileBytes(a, aBytes);
        WriteFileBytes(b, bBytes);
        Handle fa(
            CreateFileW(a.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        Handle fb(
            CreateFileW(b.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!fa || !fb) return false;
        // A change in the clock step of the file's last one, after its stamps were read (the
        // platform reads them on opening), takes a finer time than the step's: set both a step
        // later, where each takes the step's own time.
        Sleep(kClockStepMs);
        if (!SetFileTime(fa.Get(), &stamp, &stamp, &stamp) ||
            !SetFileTime(fb.Get(), &stamp, &stamp, &stamp))
            return false;
        fa.Reset();
        fb.Reset();
        const std::optional<FILE_BASIC_INFO> ia = BasicInfo(a), ib = BasicInfo(b);
        if (ia && ib && SameTimes(*ia, *ib)) return true;
        Sleep(1);
    }
    return false;
}

bool WriteTwinFolders(const std::wstring& a, const std::wstring& b, const std::wstring& name,
                      const std::string& aBytes, const std::string& bBytes) {
    const std::wstring aFile = a + L"\\" + name, bFile = b + L"\\" + name;
    // As for twin files, but the folders' stamps are set after their file is made, which
    // moves them; new folders at each try.
    for (int attempt = 0; attempt < 50; ++attempt) {
        DeleteFileW(aFile.c_str());
        DeleteFileW(bFile.c_str());
        RemoveDirectoryW(a.c_str());
        RemoveDirectoryW(b.c_str());
        if (!CreateDirectoryW(a.c_str(), nullptr) || !CreateDirectoryW(b.c_str(), nullptr))
            return false;
        if (!WriteTwinFiles(aFile, aBytes, bFile, bBytes)) continue;
        const std::optional<FILE_BASIC_INFO> stamps = BasicInfo(aFile);
        if (!stamps) return false;
        const FILETIME t = {static_cast<DWORD>(stamps->LastWriteTime.LowPart),
                            static_cast<DWORD>(stamps->LastWriteTime.HighPart)};
        Handle fa(CreateFileW(a.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        Handle fb(CreateFileW(b.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!fa || !fb) return false;
        Sleep(kClockStepMs);  // as for twin files
        if (!SetFileTime(fa.Get(), &t, &t, &t) || !SetFileTime(fb.Get(), &t, &t, &t)) return false;
        fa.Reset();
        fb.Reset();
        // The access time aside: reading a folder to look a name up in it may move it.
        const std::optional<FILE_BASIC_INFO> ia = FolderBasicInfo(a), ib = FolderBasicInfo(b);
        if (ia && ib && ia->CreationTime.QuadPart == ib->CreationTime.QuadPart &&
            ia->LastWriteTime.QuadPart == ib->LastWriteTime.QuadPart &&
            ia->ChangeTime.QuadPart == ib->ChangeTime.QuadPart)
            return true;
        Sleep(1);
    }
    return false;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quenby::test

namespace quenby::test {

int ThreadCount() {
    // This kind of snapshot lists the threads of the whole system, hence the comparison of owners
    // below.
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 e{};
    e.dwSize = sizeof(e);
    int n = 0;
    for (BOOL more = Thread32First(snap.Get(), &e); more; more = Thread32Next(snap.Get(), &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    return n;
}

}  // namespace quenby::test
