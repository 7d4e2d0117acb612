// What tests need of the machine they run on: the build's paths, other programs, the
// registry and files.
#pragma once

#include "system_owners.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quenby::test {

// Windows paths of the build's programs and libraries, and of the source tree.
std::wstring BinPath(const std::wstring& file);
std::wstring SourcePath(const std::wstring& relative);

// An environment variable, or an empty text.
std::wstring Env(const wchar_t* name);

// Runs a command line to its end; returns the exit code, or ~0u when it cannot start or
// outlives the time-out (it is then ended). Standard output and error land in *output.
DWORD RunProgram(const std::wstring& commandLine, std::string* output = nullptr,
                 DWORD timeoutMs = 120000);

// regsvr32 /s into this prefix; the result is regsvr32's exit code (0 on success).
DWORD RegisterServer(const std::wstring& dllPath);
DWORD UnregisterServer(const std::wstring& dllPath);

// Registry: default values of keys (the system's settings are keys with a default value).
void SetRegistryDefault(HKEY root, const std::wstring& key, const std::wstring& value);
void SetRegistryString(HKEY root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& value);
void SetRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value);
std::optional<std::wstring> ReadRegistryDefault(HKEY root, const std::wstring& key);
std::optional<std::wstring> ReadRegistryString(HKEY root, const std::wstring& key,
                                               const std::wstring& name);
bool RegistryKeyExists(HKEY root, const std::wstring& key);
void DeleteRegistryTree(HKEY root, const std::wstring& key);

// A program started for the length of a test, ended when the object goes.
class ServerProcess {
  public:
    // Starts it; with a port, waits until the port accepts connections on 127.0.0.1.
    explicit ServerProcess(const std::wstring& commandLine, unsigned short port = 0,
                           DWORD waitMs = 20000);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();
    bool Running() const;
    HANDLE Process() const { return process_.Get(); }
    void Stop();
    // What the program wrote to its standard output and error so far (after Stop: all).
    std::string Output();

  private:
    Handle process_;
    Handle outRead_;
    Handle reader_;
    std::string output_;
    void* readerState_ = nullptr;
};

// The threads this process has now.
int ThreadCount();

// True once something accepts TCP connections on 127.0.0.1:port, within waitMs.
bool WaitForPort(unsigned short port, DWORD waitMs);

// Port n (0 to 9) of this program's own, which the harness chose for it (tools/with-ports
// passes the first as TEST_PORT); a program run without the harness takes ten ports on
// which nothing listens.
unsigned short TestPort(int n = 0);
// "127.0.0.1:port", as URLs name a server of this machine.
std::wstring LocalAddress(unsigned short port);

// A new empty folder under %TEMP%, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

std::optional<std::string> ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// A file's last write time, and that time set (the other times left as they are).
FILETIME LastWriteTime(const std::wstring& path);
void SetLastWriteTime(const std::wstring& path, const FILETIME& t);
bool FileExists(const std::wstring& path);
// Two files of the given bytes (of one length) whose every time stamp is the same, the change
// time included, as one `touch -d` of both leaves them; false when the change times never
// came out equal.
bool WriteTwinFiles(const std::wstring& a, const std::string& aBytes, const std::wstring& b,
                    const std::string& bBytes);
// Two new folders a and b, each holding one file `name` of the given bytes, the two files
// twins as above and the two folders twins too; false when they never came out so.
bool WriteTwinFolders(const std::wstring& a, const std::wstring& b, const std::wstring& name,
                      const std::string& aBytes, const std::string& bBytes);

}  // namespace quenby::test
