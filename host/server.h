// The connection layer and the extension's threads. Reading a request costs no thread while
// its bytes are not there: each connection has one overlapped read on a completion port,
// and the threads that wait on the port take the bytes in as they come. The thread whose
// read completes a request head and the body's first part runs the extension for it. The
// pool grows while calls into the extension leave too few threads outside it, so that a
// slow or hung call costs only its own caller, and shrinks back when threads stay idle.
#pragma once

#include "connection.h"
#include "extension_library.h"
#include "options.h"
#include "system_owners.h"

#include <unordered_set>
#include <vector>

namespace quenby::host {

class Server {
  public:
    // The listening socket stays the caller's.
    Server(const Options& options, const ExtensionLibrary& extension, SOCKET listener);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    bool Start(std::string& error);
    // Stops accepting, lets requests in progress finish (within waitMs) and closes every
    // connection; true when every thread has ended, so that the extension may be unloaded.
    bool Stop(DWORD waitMs);

  private:
    static DWORD WINAPI AcceptMain(void* self);
    static DWORD WINAPI WorkerMain(void* self);
    static DWORD WINAPI TimerMain(void* self);
    void AcceptLoop();
    void WorkerLoop();
    void TimerLoop();

    // A thread more for the pool; false when none could be started.
    bool StartWorker();
    // Threads started until enough are outside the extension, within the bound.
    void Grow();
    // Whether an idle thread beyond --threads may end; its record goes to ended_ when so.
    bool Retire();
    // Lets go of the handles of threads that retired and have ended.
    void ReapEnded();

    bool SetTimeouts(SOCKET s);
    void Adopt(SOCKET s);
    void Completed(Connection* c, bool ok, DWORD n);
    // Goes on with what the connection's input allows, until a read is pending or the
    // connection is closed.
    void Advance(Connection* c);
    // One step of each phase: true to go on with the input, false when a read is pending or
    // the connection is done with.
    bool TakeLingering(Connection* c, ULONGLONG now);
    bool TakeDiscarded(Connection* c, ULONGLONG now);
    bool TakeHead(Connection* c, ULONGLONG now);
    // The complete head at the input's start: parsed, checked, and the body awaited.
    bool StartRequest(Connection* c, ULONGLONG now, size_t headLen, size_t headEnd);
    bool TakeBody(Connection* c, ULONGLONG now);
    bool TakeChunkedBody(Connection* c, ULONGLONG now);
    // Another read, or the phase's end when its deadline has passed.
    void ReadOrExpire(Connection* c, ULONGLONG now);
    // Runs one request through the extension; false when the connection is done with.
    bool Serve(Connection* c);
    void Expire(Connection* c);
    // Answers with the host's own status, logs it and ends the connection.
    void Reject(Connection* c, int status, const RequestHead* head);
    void Linger(Connection* c);
    void Read(Connection* c);
    bool ReadSoon(Connection* c);
    void Close(Connection* c);
    size_t OpenConnections();

    const Options& options_;
    const ExtensionLibrary& extension_;
    SOCKET listener_;
    Handle port_;
    volatile LONG stopping_ = 0;
    volatile LONG waitingSoon_ = 0;
    bool timeoutsInherited_ = false;
    CriticalSection connsLock_;
    std::unordered_set<Connection*> conns_;
    struct Worker {
        DWORD id;
        Handle thread;
    };
    volatile LONG workers_ = 0;      // threads of the pool that have not retired
    volatile LONG inExtension_ = 0;  // calls in the extension now
    LONG mostWorkers_ = 0;
    Handle grow_;  // tells the timer thread to look whether the pool must grow
    CriticalSection poolLock_;
    std::vector<Worker> threads_;  // under poolLock_: the pool's threads, retired ones not
    std::vector<Worker> ended_;    // under poolLock_: retired, not yet seen ended
    Handle acceptor_;
    Handle timer_;
};

}  // namespace quenby::host
