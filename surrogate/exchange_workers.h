// The threads that carry HTTP exchanges, each in the multithreaded apartment. Starting a
// thread per call costs more than the exchange itself here, so a thread that finished one
// waits a while for the next; a thread still caught in an exchange that its caller gave up
// on is simply not handed another until it is done.
#pragma once

#include <windows.h>

namespace quenby::surrogate {

// Work for one exchange: Run is called on a worker thread inside the apartment.
struct ExchangeWork {
    virtual void Run() = 0;
    virtual ~ExchangeWork() = default;
};

// Hands the work to an idle worker or a new one; false when no thread could be started
// (the work is then not run).
bool StartExchange(ExchangeWork* work);

}  // namespace quenby::surrogate
