// The listening socket and the pool of threads that serve connections, one request at a
// time per connection, through the one extension.
#pragma once

#include "connection.h"
#include "extension_library.h"
#include "options.h"
#include "raii.h"
#include "request_head.h"
#include "request_log.h"

#include <deque>
#include <string>
#include <vector>

namespace quenby::host {

class Server {
  public:
    Server(const Options& options, const ExtensionLibrary& extension);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    bool Start(std::string& error);
    // Stops accepting, lets requests in progress finish (within waitMs); true when every
    // thread has ended, so that the extension may be unloaded.
    bool Stop(DWORD waitMs);

  private:
    static DWORD WINAPI AcceptMain(void* self);
    static DWORD WINAPI WorkerMain(void* self);
    void AcceptLoop();
    void WorkerLoop();
    void Serve(Connection& conn);
    // Answers with the host's own status, logs it and ends the connection.
    void Reject(Connection& conn, int status, const RequestHead* head, ULONGLONG started);

    const Options& options_;
    const ExtensionLibrary& extension_;
    RequestLog log_;
    SOCKET listener_ = INVALID_SOCKET;
    volatile LONG stopping_ = 0;
    CriticalSection queueLock_;
    CONDITION_VARIABLE queueReady_;
    std::deque<SOCKET> queue_;
    std::vector<Handle> threads_;
};

}  // namespace quenby::host
